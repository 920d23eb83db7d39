#pragma once

#include "sync_engine/etat_synchronisation.h"
#include "sync_engine/synchronisation_echecs.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace zelvan {

class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class SynchronisationResilienceScheduler;
class SynchronisationSettingsService;

// How a request for an immediate run ended.
struct IssueSynchronisationMaintenant {
    bool demarree = false;
    std::optional<SynchronisationRunResult> resultat;
    // A sentence for the user when nothing started or the run failed; empty after a success.
    QString message;
    // The run stopped because the principal device already holds data this device has not
    // reconciled with: the page then offers "Rapprocher".
    bool serveurContientDonnees = false;
};

// The screens' one door to synchronisation: the state of the active context, an immediate
// run and the mode. `etatActuel` blocks on the business database's worker, so pages call it
// from a background task and otherwise follow the signals.
class SynchronisationService : public QObject {
    Q_OBJECT
public:
    SynchronisationService(DatabaseHelper& database, EnterpriseContextService& contexte,
                           SynchronisationSettingsService& reglages, std::function<QString()> appareilId,
                           QObject* parent = nullptr);

    EtatSynchronisation etatActuel();
    // The same reads on a given executor (the worker's connection or a transaction).
    EtatSynchronisation etatActuel(DatabaseExecutor& executor);

    // Stores the mode of the active context and answers the fresh state.
    EtatSynchronisation changerMode(ModeSynchronisation mode);

    // The scheduler that runs on the sync thread; without one, no principal device is set.
    void brancherPlanificateur(SynchronisationResilienceScheduler* planificateur);

    // Asks the scheduler for a forced run, on its thread, and returns at once; the answer is
    // `runTermine`. Without a scheduler: SynchronisationHybrideException. While a run is in
    // flight nothing new starts, and `runTermine` says so.
    void synchroniserMaintenant();

    static QString messageDejaEnCours();
    // Whether a failure is the refusal of a first upload by a principal device that already
    // holds data.
    static bool refusParServeurNonVide(const std::exception_ptr& echec);

    // "Rapprocher": for a principal device that already holds data, this device's data goes
    // up (the principal device's copies win) and then the principal device's come down. The
    // run's owner plugs in what does it on the sync thread under the run's single-flight slot.
    void brancherRapprochement(std::function<void()> rapprochement) {
        m_rapprochement = std::move(rapprochement);
    }
    // Blocks until the reconciliation ends, so pages call it from a background task; the
    // answer is also `runTermine`. Without a plugged reconciliation: SynchronisationHybrideException.
    IssueSynchronisationMaintenant reconcilier();

signals:
    void etatChange(const zelvan::EtatSynchronisation& etat);
    void runTermine(const zelvan::IssueSynchronisationMaintenant& issue);

private:
    DatabaseHelper& m_database;
    EnterpriseContextService& m_contexte;
    SynchronisationSettingsService& m_reglages;
    std::function<QString()> m_appareilId;
    QPointer<SynchronisationResilienceScheduler> m_planificateur;
    std::function<void()> m_rapprochement;
};

} // namespace zelvan

Q_DECLARE_METATYPE(zelvan::EtatSynchronisation)
Q_DECLARE_METATYPE(zelvan::IssueSynchronisationMaintenant)
