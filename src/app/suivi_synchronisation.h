#pragma once

#include "sync_engine/etat_synchronisation.h"
#include "sync_engine/synchronisation_statut.h"

#include <QObject>
#include <optional>

namespace zelvan {

class Horloge;
class LanApplicationLifecycle;
class SynchronisationService;

// The live synchronisation status of the program, which the dashboard's chip and the
// synchronisation page follow. The projection's loader answers from the state last read; the
// state itself is read by a background task on the business database's worker, after each
// link state the scheduler reports and each state the facade publishes, so that the window
// never waits for the database. One load at a time: a request meanwhile runs once after it.
class SuiviSynchronisation : public QObject {
    Q_OBJECT
public:
    // A child of the facade, whose life it shares.
    SuiviSynchronisation(SynchronisationService& facade, LanApplicationLifecycle* lifecycle,
                         const Horloge& horloge);

    // The program's one tracker, made at the first call.
    static SuiviSynchronisation& de(SynchronisationService& facade, LanApplicationLifecycle* lifecycle,
                                    const Horloge& horloge);

    SynchronisationUxProjectionLive& projection() { return *m_projection; }
    void actualiser();

private:
    void etatLu(const EtatSynchronisation& etat);

    SynchronisationService& m_facade;
    SynchronisationUxProjectionLive* m_projection;
    std::optional<EtatSynchronisation> m_dernier;
    bool m_enCours = false;
    bool m_encore = false;
};

} // namespace zelvan
