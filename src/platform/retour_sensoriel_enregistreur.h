#pragma once

#include "platform/horloge_monotone.h"
#include "platform/retour_sensoriel.h"

#include <QList>
#include <optional>

namespace zelvan {

// Test double of the sound and vibration: records every call and when it came, on the
// monotonic clock it is given (the system's when none).
class RetourSensorielEnregistreur final : public RetourSensoriel {
public:
    struct Appel {
        bool estClic = false;
        ImpulsionHaptique force = ImpulsionHaptique::selection; // for a pulse
        qint64 instantMs = 0;
    };

    explicit RetourSensorielEnregistreur(const HorlogeMonotone* horloge = nullptr);

    void clic() override;
    void impulsion(ImpulsionHaptique force) override;

    const QList<Appel>& appels() const { return m_appels; }
    int nombreClics() const;
    QList<ImpulsionHaptique> impulsions() const;
    void effacer() { m_appels.clear(); }

private:
    qint64 maintenantMs() const;

    const HorlogeMonotone* m_horloge;
    HorlogeMonotoneSysteme m_systeme;
    QList<Appel> m_appels;
};

} // namespace zelvan
