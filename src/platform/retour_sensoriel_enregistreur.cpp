/*
 * Keeps clicks and pulses in one list in call order, each stamped as it arrives; the count and the
 * list of strengths are recomputed from it on every request.
 */
#include "platform/retour_sensoriel_enregistreur.h"

namespace zelvan {

RetourSensorielEnregistreur::RetourSensorielEnregistreur(const HorlogeMonotone* horloge)
    : m_horloge(horloge) {}

// An injected clock is only borrowed and must outlive this object.
qint64 RetourSensorielEnregistreur::maintenantMs() const {
    return m_horloge ? m_horloge->maintenantMs() : m_systeme.maintenantMs();
}

// The strength stored for a click is a filler, which `impulsions` skips by testing `estClic`.
void RetourSensorielEnregistreur::clic() {
    m_appels.append({true, ImpulsionHaptique::selection, maintenantMs()});
}

void RetourSensorielEnregistreur::impulsion(ImpulsionHaptique force) {
    m_appels.append({false, force, maintenantMs()});
}

int RetourSensorielEnregistreur::nombreClics() const {
    int n = 0;
    for (const Appel& appel : m_appels) {
        n += appel.estClic ? 1 : 0;
    }
    return n;
}

QList<ImpulsionHaptique> RetourSensorielEnregistreur::impulsions() const {
    QList<ImpulsionHaptique> forces;
    for (const Appel& appel : m_appels) {
        if (!appel.estClic) {
            forces.append(appel.force);
        }
    }
    return forces;
}

} // namespace zelvan
