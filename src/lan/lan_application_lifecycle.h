#pragma once

#include "sync_engine/synchronisation_resilience_scheduler.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zelvan {

class Horloge;

// What may synchronise now: the signed-in user, the active enterprise and establishment, and
// the revision of this device's pairing configuration. Two equal scopes are the same scope.
struct LanSyncScope {
    qint64 userId = 0;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    int pairingRevision = 0;

    bool operator==(const LanSyncScope&) const = default;
};

// Owns, for the current scope, one scheduler, and stops everything of a scope before the next
// one starts. Scope switches run one after another; a generation, raised at every accepted
// change and at disposal, makes every run, guard and pending step of an older scope fail fast
// with SyncRunCancelled (never counted as a failure). It lives on the sync thread, where its
// schedulers and runs live: its public calls may come from any thread and are carried there;
// their answers come back on it.
class LanApplicationLifecycle : public QObject {
    Q_OBJECT
public:
    // Throws SyncRunCancelled once its scope is stale; callable from any thread.
    using ScopeGuard = std::function<void()>;
    using Fin = std::function<void(IssueRunSynchronisation)>;

    struct Callbacks {
        // One synchronisation of the scope the guard belongs to; calls `fin` once, on the
        // lifecycle's thread.
        std::function<void(ScopeGuard, Fin)> synchronise;
        // Stops what the old scope started (server, client gateway); may block.
        std::function<void()> stop;
        // Closes the client gateway at once, so that a request in flight fails now.
        std::function<void()> invalidate;
        // Told each new scheduler, and null when there is none (the facade's forced run).
        std::function<void(SynchronisationResilienceScheduler*)> schedulerChanged;
    };
    using Minuteurs = std::function<std::unique_ptr<MinuteurSynchronisation>()>;

    // `minuteurs`: the timer of each scheduler; none gives a QTimer.
    LanApplicationLifecycle(Callbacks callbacks, const Horloge& horloge, Minuteurs minuteurs = {},
                            QObject* parent = nullptr);
    ~LanApplicationLifecycle() override;

    void setScope(const std::optional<LanSyncScope>& scope);
    // A forced run on the current scope once the queued switches are done; when a scope change
    // overtakes it, it tries once more on the new scope. `fin` hears its result, or the
    // scheduler's last failure, or SyncRunCancelled.
    void runNow(Fin fin);
    void suspend();
    void resume();
    // Final stop: the scheduler and the run in progress, then the stop callback. `done` is
    // called on the lifecycle's thread once everything stopped.
    void dispose(std::function<void()> done = {});
    void report(LanSyncConnectivityState state);
    // The maintenance stop of the business database: the scheduler is retired at once (a run
    // in flight is cancelled and ends unheard, so no failure is counted) without waiting for
    // that run, which may itself wait for the file being closed; `done` follows. Nothing runs
    // until `resumeAfterMaintenance` starts the current scope again.
    void stopForMaintenance(std::function<void()> done);
    void resumeAfterMaintenance();

    LanSyncConnectivityState state() const { return m_state.load(); }
    quint64 generation() const { return m_generationShared->load(); }
    bool disposed() const { return m_disposedShared->load(); }
    std::optional<LanSyncScope> scope() const;
    // On the lifecycle's thread only.
    SynchronisationResilienceScheduler* scheduler() const { return m_scheduler; }

signals:
    void states(zelvan::LanSyncConnectivityState state);
    // Each queued switch ended (tests and the pages wait for the chain through it).
    void chainIdle();

private:
    class RunOfScope;
    using Step = std::function<void(std::function<void()> next)>;

    // On the lifecycle's thread.
    void enqueue(Step step);
    void pump();
    void whenChainIdle(std::function<void()> action);
    void switchTo(std::optional<LanSyncScope> scope, quint64 generation, bool stopOld,
                  std::function<void()> next);
    void retireScheduler(bool waitForRun, std::function<void()> then);
    void runPass(int pass, Fin fin);
    void onThread(std::function<void()> action);

    Callbacks m_callbacks;
    const Horloge& m_horloge;
    Minuteurs m_minuteurs;

    mutable std::mutex m_mutex;
    std::optional<LanSyncScope> m_scope;
    // Shared with the scope guards, which may be called after the lifecycle went away.
    std::shared_ptr<std::atomic<quint64>> m_generationShared = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<std::atomic<bool>> m_disposedShared = std::make_shared<std::atomic<bool>>(false);
    std::atomic<LanSyncConnectivityState> m_state{LanSyncConnectivityState::NoNetwork};

    // On the lifecycle's thread.
    bool m_suspended = false;
    bool m_maintenance = false;
    bool m_busy = false;
    std::deque<Step> m_steps;
    std::vector<std::function<void()>> m_idleWaiters;
    QPointer<SynchronisationResilienceScheduler> m_scheduler;
    std::shared_ptr<RunOfScope> m_run;
    std::vector<std::function<void()>> m_disposeWaiters;
    bool m_disposeDone = false;
};

} // namespace zelvan
