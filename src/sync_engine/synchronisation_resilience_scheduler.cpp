/*
 * Starts synchronisation runs one at a time, from a periodic tick or on request, and turns each
 * outcome into a connectivity signal, a retry deadline or a pause. Requests enter through runNow,
 * which refuses, joins the run in flight or launches a new one; the answer comes back through
 * terminer, which updates the state and then calls the waiting callbacks. Suspension, pause and
 * disposal are separate flags, and resume lifts the first alone. The state has no lock, so calls
 * and answers must share one thread.
 */
#include "sync_engine/synchronisation_resilience_scheduler.h"

#include "core/horloge.h"

namespace zelvan {

void MinuteurQt::demarrer(std::chrono::milliseconds periode, std::function<void()> tick) {
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(periode);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), std::move(tick));
    m_timer->start();
}

void MinuteurQt::arreter() {
    // Destroyed rather than stopped, because actif() reads the presence of the timer.
    m_timer.reset();
}

SynchronisationResilienceScheduler::SynchronisationResilienceScheduler(
    ExecutionSynchronisation& run, const Horloge& horloge, std::unique_ptr<MinuteurSynchronisation> minuteur,
    QObject* parent)
    : QObject(parent), m_run(run), m_horloge(horloge), m_minuteur(std::move(minuteur)) {}

SynchronisationResilienceScheduler::~SynchronisationResilienceScheduler() {
    *m_vivant = false;
    if (m_minuteur)
        m_minuteur->arreter();
}

void SynchronisationResilienceScheduler::start() {
    // A second start while the timer is active changes nothing and launches no extra run.
    if (m_disposed || m_suspended || m_minuteur->actif())
        return;
    m_minuteur->demarrer(interval, [this] { runNow(false); });
    runNow(false);
}

DemandeSynchronisation SynchronisationResilienceScheduler::runNow(bool force, Fin fin) {
    const auto refuser = [&] {
        if (fin)
            fin(std::nullopt);
        return DemandeSynchronisation::Refusee;
    };
    if (m_disposed || m_suspended)
        return refuser();
    // Tested before the pause and the deadline: a forced request also joins the current run
    // instead of starting a second one.
    if (m_inFlight) {
        if (fin)
            m_attente.push_back(std::move(fin));
        return DemandeSynchronisation::Rejointe;
    }
    // `force` does not lift a pause; it skips the deadline test below and nothing else.
    if (m_paused)
        return refuser();
    if (!force && m_nextAttemptAt && m_horloge.maintenantMicros() < *m_nextAttemptAt)
        return refuser();

    // Set before the signal and the launch, so a slot that calls runNow joins this run, and a run
    // that answers at once finds the state ready for terminer.
    m_inFlight = true;
    if (fin)
        m_attente.push_back(std::move(fin));
    emettre(LanSyncConnectivityState::Synchronizing);
    std::weak_ptr<bool> vivant = m_vivant;
    m_run.lancer([this, vivant](IssueRunSynchronisation issue) {
        const auto v = vivant.lock();
        if (v && *v)
            terminer(std::move(issue));
    });
    return DemandeSynchronisation::Demarree;
}

void SynchronisationResilienceScheduler::terminer(IssueRunSynchronisation issue) {
    m_inFlight = false;
    // The list is emptied before the callbacks run, so one of them may call runNow and queue its
    // own callback for the next run.
    std::vector<Fin> attente;
    attente.swap(m_attente);
    if (m_disposed) {
        for (Fin& f : attente)
            f(std::nullopt);
        return;
    }

    std::optional<SynchronisationRunResult> donne;
    if (!issue.erreur && issue.resultat) {
        m_paused = false;
        m_consecutiveFailures = 0;
        m_nextAttemptAt.reset();
        m_lastFailure = nullptr;
        emettre(issue.resultat->conflictCount == 0 ? LanSyncConnectivityState::Synchronized
                                                   : LanSyncConnectivityState::Conflict);
        donne = issue.resultat;
    } else if (estEchecCompte(issue.erreur) || !issue.erreur) {
        // A run that answered neither a result nor an error broke its own contract: it is
        // kept as a failure rather than read as a success.
        m_lastFailure =
            issue.erreur
                ? issue.erreur
                : std::make_exception_ptr(SyncFailure(SyncFailureCategory::ContractPermanent,
                                                      QStringLiteral("Synchronisation sans résultat.")));
        const SyncFailureCategory categorie = SyncFailureClassifier::classify(m_lastFailure);
        const SyncFailureAction action = SyncFailurePolicy::action(categorie);
        m_paused = action != SyncFailureAction::Retry;
        if (action == SyncFailureAction::Retry) {
            ++m_consecutiveFailures;
            // The deadline counts from the end of the failed run. With a 30 s delay, a run started
            // at 0 s that fails at 2 s may be retried from 32 s: the tick at 30 s is refused and
            // the one at 60 s runs.
            m_nextAttemptAt = m_horloge.maintenantMicros() +
                              std::chrono::duration_cast<std::chrono::microseconds>(
                                  SyncRetryBackoffPolicy::delayForFailure(m_consecutiveFailures))
                                  .count();
        } else {
            m_consecutiveFailures = 0;
            m_nextAttemptAt.reset();
        }
        switch (categorie) {
        case SyncFailureCategory::Authentication:
        case SyncFailureCategory::Authorization:
        case SyncFailureCategory::DeviceRevoked:
            emettre(LanSyncConnectivityState::AuthenticationRequired);
            break;
        case SyncFailureCategory::CertificateMismatch:
        case SyncFailureCategory::ServerIdentityMismatch:
            emettre(LanSyncConnectivityState::CertificateChanged);
            break;
        case SyncFailureCategory::BusinessConflict:
            emettre(LanSyncConnectivityState::Conflict);
            break;
        // Every category not named above, ContractPermanent among them, shows as ServerAbsent.
        default:
            emettre(LanSyncConnectivityState::ServerAbsent);
            break;
        }
    }
    // A cancelled run falls through: no count, no deadline, no pause, nothing emitted.
    for (Fin& f : attente)
        f(donne);
}

void SynchronisationResilienceScheduler::suspend() {
    // A run already in flight is not stopped; its answer still updates the state and reaches its
    // callbacks.
    m_suspended = true;
    m_minuteur->arreter();
}

void SynchronisationResilienceScheduler::resume() {
    if (m_disposed)
        return;
    m_suspended = false;
    if (!m_minuteur->actif())
        start();
    // Forced, to pass a deadline that made the unforced run inside start() be refused; if that run
    // is still in flight, this request joins it.
    runNow(true);
}

void SynchronisationResilienceScheduler::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    m_minuteur->arreter();
}

void SynchronisationResilienceScheduler::emettre(LanSyncConnectivityState e) {
    if (!m_disposed)
        emit etat(e);
}

} // namespace zelvan
