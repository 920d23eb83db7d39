/*
 * Runs synchronisation for one scope at a time by giving that scope its own scheduler and
 * replacing it at each change. A scope change raises a shared generation, closes the client
 * gateway, then queues a step that retires the old scheduler, waits for its run, calls the stop
 * callback and starts the next one. Guards compare their own generation with the shared one, so
 * work of an older scope throws instead of going on. Apart from the mutex-protected scope and the
 * atomics, the state is touched on the lifecycle's thread, where `onThread` carries the public
 * calls.
 */
#include "lan/lan_application_lifecycle.h"

#include "sync_engine/synchronisation_echecs.h"

#include <QMetaObject>
#include <QThread>

namespace zelvan {

// The run of one scope, handed to that scope's scheduler: it checks the scope's guard before
// calling the synchronise callback, and remembers whether a run is in flight so that a switch
// waits for it before the next scope starts.
class LanApplicationLifecycle::RunOfScope final : public ExecutionSynchronisation {
public:
    RunOfScope(LanApplicationLifecycle& lifecycle, quint64 generation)
        : m_lifecycle(lifecycle), m_generation(generation) {}

    ScopeGuard guard() const {
        // The guard may outlive the lifecycle in a step still running: it reads shared state.
        const std::shared_ptr<const std::atomic<quint64>> current = m_lifecycle.m_generationShared;
        const std::shared_ptr<const std::atomic<bool>> disposed = m_lifecycle.m_disposedShared;
        const quint64 mine = m_generation;
        // Captures values and shared pointers, never `this`. A guard made at generation 3 passes
        // while the counter reads 3 and throws from the moment it reads 4.
        return [current, disposed, mine] {
            if (disposed->load() || current->load() != mine)
                throw SyncRunCancelled();
        };
    }

    // A stale scope is answered with the guard's exception and never reaches the synchronise
    // callback, so `m_inFlight` stays false and nobody waits for it.
    void lancer(std::function<void(IssueRunSynchronisation)> fin) override {
        const ScopeGuard g = guard();
        try {
            g();
        } catch (...) {
            fin({std::nullopt, std::current_exception()});
            return;
        }
        m_inFlight = true;
        // Shared because `std::function` may copy the callback: all copies must see the same flag,
        // so that a second answer is dropped.
        auto once = std::make_shared<bool>(false);
        m_lifecycle.m_callbacks.synchronise(
            g, [this, fin = std::move(fin), once](IssueRunSynchronisation issue) {
                if (*once)
                    return;
                *once = true;
                // Cleared before `fin`, so that a `whenIdle` called from inside the answer runs at
                // once. The waiting actions come after `fin`: the scheduler has its answer before
                // a switch goes on.
                m_inFlight = false;
                fin(std::move(issue));
                std::vector<std::function<void()>> waiting;
                // The waiting actions hold a shared pointer to this very run. Moving them to a
                // local list breaks that cycle and keeps the run alive until the loop ends.
                waiting.swap(m_idle);
                for (auto& w : waiting)
                    w();
            });
    }

    void whenIdle(std::function<void()> action) {
        if (!m_inFlight) {
            action();
            return;
        }
        m_idle.push_back(std::move(action));
    }

private:
    LanApplicationLifecycle& m_lifecycle;
    const quint64 m_generation;
    // A plain bool: set in `lancer` and cleared by the answer, both on the lifecycle's thread.
    bool m_inFlight = false;
    std::vector<std::function<void()>> m_idle;
};

LanApplicationLifecycle::LanApplicationLifecycle(Callbacks callbacks, const Horloge& horloge,
                                                 Minuteurs minuteurs, QObject* parent)
    : QObject(parent), m_callbacks(std::move(callbacks)), m_horloge(horloge),
      m_minuteurs(std::move(minuteurs)) {
    if (!m_minuteurs)
        m_minuteurs = [] { return std::make_unique<MinuteurQt>(); };
}

LanApplicationLifecycle::~LanApplicationLifecycle() {
    m_disposedShared->store(true);
    // Deleted here rather than left to the QObject parent, which would delete it after the
    // members, when the run it was built on is already gone.
    delete m_scheduler.data();
}

void LanApplicationLifecycle::onThread(std::function<void()> action) {
    // A thread that has finished runs nothing more: what it would have run is run here, where
    // nothing of it can run at the same time.
    if (QThread::currentThread() == thread() || thread()->isFinished()) {
        action();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

std::optional<LanSyncScope> LanApplicationLifecycle::scope() const {
    std::lock_guard verrou(m_mutex);
    return m_scope;
}

void LanApplicationLifecycle::setScope(const std::optional<LanSyncScope>& scope) {
    quint64 generation = 0;
    {
        std::lock_guard verrou(m_mutex);
        // An equal scope leaves the generation alone, so a repeated refresh does not cancel the
        // run in progress.
        if (m_disposedShared->load() || scope == m_scope)
            return;
        m_scope = scope;
        // `fetch_add` returns the old value, hence the + 1: from 0, the first accepted scope gets
        // generation 1. Scope and generation change under one lock, so a reader holding it sees a
        // matching pair.
        generation = m_generationShared->fetch_add(1) + 1;
    }
    onThread([this, scope, generation] {
        // Called before the step is queued, not inside it: the step waits for the old run, which
        // ends sooner once its request fails.
        if (m_callbacks.invalidate)
            m_callbacks.invalidate();
        enqueue([this, scope, generation](std::function<void()> next) {
            switchTo(scope, generation, true, std::move(next));
        });
    });
}

void LanApplicationLifecycle::enqueue(Step step) {
    m_steps.push_back(std::move(step));
    if (!m_busy)
        pump();
}

void LanApplicationLifecycle::pump() {
    if (m_steps.empty()) {
        m_busy = false;
        std::vector<std::function<void()>> waiting;
        waiting.swap(m_idleWaiters);
        for (auto& w : waiting)
            w();
        emit chainIdle();
        return;
    }
    // Stays true until the step calls `next` and the queued `pump` finds no more steps, so an
    // `enqueue` meanwhile only adds to the list. A step that never called `next` would block the
    // chain for good.
    m_busy = true;
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    // The next step starts from the event loop, never inside the one that just ended.
    step([this] {
        QMetaObject::invokeMethod(
            this, [this] { pump(); }, Qt::QueuedConnection);
    });
}

void LanApplicationLifecycle::whenChainIdle(std::function<void()> action) {
    if (!m_busy && m_steps.empty()) {
        action();
        return;
    }
    m_idleWaiters.push_back(std::move(action));
}

void LanApplicationLifecycle::retireScheduler(bool waitForRun, std::function<void()> then) {
    SynchronisationResilienceScheduler* old = m_scheduler.data();
    // Both members are emptied before anything else is called, so code reached from here finds
    // neither the old scheduler nor its run.
    std::shared_ptr<RunOfScope> run = std::move(m_run);
    m_scheduler = nullptr;
    if (old) {
        old->dispose();
        QObject::disconnect(old, nullptr, this, nullptr);
        if (m_callbacks.schedulerChanged)
            m_callbacks.schedulerChanged(nullptr);
    }
    // Holds `run` as well as `old`: the scheduler was built on a reference to the run, which must
    // last until the wait is over.
    const auto finish = [old, run, then = std::move(then)] {
        // Deleted from the event loop: the run's last answer may still be unwinding in it.
        if (old)
            old->deleteLater();
        then();
    };
    if (run && waitForRun) {
        run->whenIdle(finish);
        return;
    }
    if (run) {
        // Kept until its run answers: the scheduler is gone, the answer is dropped.
        run->whenIdle([run] {});
    }
    finish();
}

void LanApplicationLifecycle::switchTo(std::optional<LanSyncScope> scope, quint64 generation, bool stopOld,
                                       std::function<void()> next) {
    retireScheduler(true, [this, scope, generation, stopOld, next = std::move(next)] {
        try {
            if (stopOld && m_callbacks.stop)
                m_callbacks.stop();
        } catch (...) {
            // A failed stop never blocks the next switches; the scope still starts.
            if (!m_disposedShared->load())
                emit states(LanSyncConnectivityState::ServerAbsent);
        }
        // A step overtaken in the queue retires and stops but starts nothing. With scopes A
        // (generation 1) and B (generation 2) set in quick succession, A's step sees 1 against 2
        // and skips; B's step starts.
        if (!m_disposedShared->load() && !m_maintenance && generation == m_generationShared->load() &&
            scope) {
            m_run = std::make_shared<RunOfScope>(*this, generation);
            auto* scheduler = new SynchronisationResilienceScheduler(*m_run, m_horloge, m_minuteurs(), this);
            m_scheduler = scheduler;
            connect(scheduler, &SynchronisationResilienceScheduler::etat, this,
                    [this](LanSyncConnectivityState e) { report(e); });
            if (m_callbacks.schedulerChanged)
                m_callbacks.schedulerChanged(scheduler);
            // The suspension belongs to the application, not to a scope, so a scheduler created
            // during it begins suspended.
            if (m_suspended)
                scheduler->suspend();
            else
                scheduler->start();
        }
        // Reached whether or not a scheduler started, since the chain moves on only through it.
        next();
    });
}

void LanApplicationLifecycle::runNow(Fin fin) {
    onThread([this, fin = std::move(fin)]() mutable { runPass(1, std::move(fin)); });
}

void LanApplicationLifecycle::runPass(int pass, Fin fin) {
    whenChainIdle([this, pass, fin = std::move(fin)] {
        // Noted before the run, to tell a scope change from a plain failure afterwards: 4 before
        // and 5 after means the scope was overtaken, and pass 2 follows. Pass 2 is the last,
        // whatever the generation does.
        const quint64 generation = m_generationShared->load();
        QPointer<SynchronisationResilienceScheduler> scheduler = m_scheduler;
        if (m_disposedShared->load() || !scheduler) {
            fin({std::nullopt, std::make_exception_ptr(SyncRunCancelled())});
            return;
        }
        scheduler->runNow(
            true, [this, pass, fin, generation, scheduler](std::optional<SynchronisationRunResult> r) {
                if (r) {
                    fin({r, nullptr});
                    return;
                }
                if (m_disposedShared->load() || generation == m_generationShared->load() || pass == 2) {
                    // The scheduler may have been retired and deleted by the time the answer
                    // comes, hence the `QPointer` and the fallback.
                    std::exception_ptr failure = scheduler ? scheduler->lastFailure() : nullptr;
                    fin({std::nullopt, failure ? failure : std::make_exception_ptr(SyncRunCancelled())});
                    return;
                }
                // The scope changed while waiting: once more, on the new scope.
                QMetaObject::invokeMethod(
                    this, [this, fin] { runPass(2, fin); }, Qt::QueuedConnection);
            });
    });
}

void LanApplicationLifecycle::suspend() {
    onThread([this] {
        m_suspended = true;
        if (m_scheduler)
            m_scheduler->suspend();
    });
}

void LanApplicationLifecycle::resume() {
    onThread([this] {
        if (m_disposedShared->load())
            return;
        m_suspended = false;
        if (m_scheduler)
            m_scheduler->resume();
    });
}

void LanApplicationLifecycle::report(LanSyncConnectivityState state) {
    if (m_disposedShared->load())
        return;
    // Stored before the signal, so a listener that calls `state()` reads the new value.
    m_state.store(state);
    emit states(state);
}

void LanApplicationLifecycle::dispose(std::function<void()> done) {
    onThread([this, done = std::move(done)]() mutable {
        if (m_disposeDone) {
            if (done)
                done();
            return;
        }
        // Callers arriving while the disposal is under way join the list and return below; a
        // single disposal answers them all.
        if (done)
            m_disposeWaiters.push_back(std::move(done));
        {
            std::lock_guard verrou(m_mutex);
            if (m_disposedShared->load())
                return;
            m_disposedShared->store(true);
            m_generationShared->fetch_add(1);
        }
        if (m_callbacks.invalidate)
            m_callbacks.invalidate();
        // Steps already queued still run, but the disposed flag keeps them from starting a
        // scheduler.
        whenChainIdle([this] {
            retireScheduler(true, [this] {
                try {
                    if (m_callbacks.stop)
                        m_callbacks.stop();
                } catch (...) {
                    // Leaving all the same: what could be stopped was.
                }
                m_disposeDone = true;
                std::vector<std::function<void()>> waiting;
                waiting.swap(m_disposeWaiters);
                for (auto& w : waiting)
                    w();
            });
        });
    });
}

void LanApplicationLifecycle::stopForMaintenance(std::function<void()> done) {
    onThread([this, done = std::move(done)] {
        m_maintenance = true;
        {
            std::lock_guard verrou(m_mutex);
            m_generationShared->fetch_add(1);
        }
        if (m_callbacks.invalidate)
            m_callbacks.invalidate();
        // Goes straight to the retirement instead of through the queue, so it does not wait for
        // earlier switches.
        retireScheduler(false, [done] {
            if (done)
                done();
        });
    });
}

void LanApplicationLifecycle::resumeAfterMaintenance() {
    onThread([this] {
        m_maintenance = false;
        if (m_disposedShared->load())
            return;
        std::optional<LanSyncScope> scope;
        quint64 generation = 0;
        {
            std::lock_guard verrou(m_mutex);
            // Reads the scope as it is now: a change made during maintenance was recorded but not
            // started. The fresh generation makes steps queued before this one stale.
            scope = m_scope;
            generation = m_generationShared->fetch_add(1) + 1;
        }
        // The server was stopped and started again by its own hook: nothing else to stop.
        enqueue([this, scope, generation](std::function<void()> next) {
            switchTo(scope, generation, false, std::move(next));
        });
    });
}

} // namespace zelvan
