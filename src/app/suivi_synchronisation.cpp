/*
 * Keeps the last synchronisation state read and feeds it to the live projection. Facade signals
 * and link changes lead to actualiser, which reads the state in a background task, or straight to
 * etatLu when the facade publishes the state itself. Both paths end in etatLu, which stores the
 * value before the projection reloads from it.
 */
#include "app/suivi_synchronisation.h"

#include "core/zelvan_exception.h"
#include "lan/lan_application_lifecycle.h"
#include "sync_engine/synchronisation_service.h"
#include "ui/background_task.h"

namespace zelvan {

SuiviSynchronisation::SuiviSynchronisation(SynchronisationService& facade, LanApplicationLifecycle* lifecycle,
                                           const Horloge& horloge)
    : QObject(&facade), m_facade(facade) {
    setObjectName(QStringLiteral("suivi-synchronisation"));
    // Until a first state has been stored the loader throws StateError, so the projection is never
    // given an invented default.
    m_projection = new SynchronisationUxProjectionLive(
        [this] {
            if (!m_dernier)
                throw StateError(QStringLiteral("État de synchronisation pas encore lu."));
            return *m_dernier;
        },
        horloge, this);
    connect(&facade, &SynchronisationService::etatChange, this, &SuiviSynchronisation::etatLu);
    connect(&facade, &SynchronisationService::runTermine, this, &SuiviSynchronisation::actualiser);
    if (lifecycle) {
        // Reported on the sync thread, received here.
        connect(lifecycle, &LanApplicationLifecycle::states, this, [this](LanSyncConnectivityState etat) {
            m_projection->connexionChangee(etat);
            actualiser();
        });
        // The signal only tells of changes after the connection, so the current link state is
        // passed on by hand.
        m_projection->connexionChangee(lifecycle->state());
    }
    actualiser();
}

SuiviSynchronisation& SuiviSynchronisation::de(SynchronisationService& facade,
                                               LanApplicationLifecycle* lifecycle, const Horloge& horloge) {
    // The tracker is found again as a direct child of the facade. Once it exists, the lifecycle
    // and clock given by later callers are ignored.
    if (auto* suivi = facade.findChild<SuiviSynchronisation*>(QString(), Qt::FindDirectChildrenOnly))
        return *suivi;
    return *new SuiviSynchronisation(facade, lifecycle, horloge);
}

void SuiviSynchronisation::actualiser() {
    if (m_enCours) {
        m_encore = true;
        return;
    }
    m_enCours = true;
    SynchronisationService& facade = m_facade;
    const auto suite = [this] {
        // m_enCours is cleared first, or the nested actualiser would only set m_encore and return.
        // Three requests during one load thus give a single further load.
        m_enCours = false;
        if (m_encore) {
            m_encore = false;
            actualiser();
        }
    };
    BackgroundTask::lancer<EtatSynchronisation>(
        this, [&facade] { return facade.etatActuel(); },
        [this, suite](const EtatSynchronisation& etat) {
            etatLu(etat);
            suite();
        },
        // The last value stays; the next report loads again.
        [suite](std::exception_ptr) { suite(); });
}

void SuiviSynchronisation::etatLu(const EtatSynchronisation& etat) {
    m_dernier = etat;
    m_projection->actualiser();
}

} // namespace zelvan
