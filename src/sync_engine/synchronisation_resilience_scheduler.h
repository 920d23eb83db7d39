#pragma once

#include "sync_engine/synchronisation_echecs.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvan {

class Horloge;

// What a run reports when it ends: its result, or the error that stopped it.
struct IssueRunSynchronisation {
    std::optional<SynchronisationRunResult> resultat;
    std::exception_ptr erreur;
};

// One synchronisation of the active context. The client run implements it; it may answer
// later (HTTP and database steps awaited on the sync thread) but always calls `fin` once,
// on the thread that called `lancer`.
class ExecutionSynchronisation {
public:
    virtual ~ExecutionSynchronisation() = default;
    virtual void lancer(std::function<void(IssueRunSynchronisation)> fin) = 0;
};

// The periodic tick, behind an interface so that tests move time by hand.
class MinuteurSynchronisation {
public:
    virtual ~MinuteurSynchronisation() = default;
    virtual void demarrer(std::chrono::milliseconds periode, std::function<void()> tick) = 0;
    virtual void arreter() = 0;
    virtual bool actif() const = 0;
};

// A QTimer on the thread that owns the scheduler (the sync thread).
class MinuteurQt : public MinuteurSynchronisation {
public:
    void demarrer(std::chrono::milliseconds periode, std::function<void()> tick) override;
    void arreter() override;
    bool actif() const override { return m_timer != nullptr; }

private:
    std::unique_ptr<QTimer> m_timer;
};

// How a request for a run was answered.
enum class DemandeSynchronisation {
    Demarree, // a run started
    Rejointe, // one was already running: nothing new started, the caller hears its end
    Refusee,  // disposed, suspended, paused, or inside a back-off delay
};

// Runs the synchronisation at once when started, then every 30 s, one run at a time. A
// retryable failure waits 30, 60, 120, 240 then 300 s before the timer may run again (a
// forced run does not wait); any other failure pauses it until its scope is replaced. A
// cancelled run changes nothing. Lives on one thread: every call and the run's answer come
// on it.
class SynchronisationResilienceScheduler : public QObject {
    Q_OBJECT
public:
    using Fin = std::function<void(std::optional<SynchronisationRunResult>)>;

    static constexpr std::chrono::seconds interval{30};

    SynchronisationResilienceScheduler(ExecutionSynchronisation& run, const Horloge& horloge,
                                       std::unique_ptr<MinuteurSynchronisation> minuteur,
                                       QObject* parent = nullptr);
    ~SynchronisationResilienceScheduler() override;

    void start();
    // `fin` hears the run's result, or nothing when no run took place or it failed (its
    // error is then in `lastFailure`).
    DemandeSynchronisation runNow(bool force = false, Fin fin = {});
    void suspend();
    void resume();
    // Final: stops the timer; a run still in flight ends unheard, and nothing is emitted.
    void dispose();

    std::exception_ptr lastFailure() const { return m_lastFailure; }
    bool estEnPause() const { return m_paused; }
    bool estSuspendu() const { return m_suspended; }
    bool estEnCours() const { return m_inFlight; }
    int echecsConsecutifs() const { return m_consecutiveFailures; }
    std::optional<qint64> prochaineTentativeMicros() const { return m_nextAttemptAt; }

signals:
    void etat(zelvan::LanSyncConnectivityState etat);

private:
    void terminer(IssueRunSynchronisation issue);
    void emettre(LanSyncConnectivityState e);

    ExecutionSynchronisation& m_run;
    const Horloge& m_horloge;
    std::unique_ptr<MinuteurSynchronisation> m_minuteur;
    bool m_inFlight = false;
    std::vector<Fin> m_attente;
    bool m_paused = false;
    bool m_suspended = false;
    bool m_disposed = false;
    int m_consecutiveFailures = 0;
    std::optional<qint64> m_nextAttemptAt;
    std::exception_ptr m_lastFailure;
    // Shared with the run's answer, so that an answer after destruction is dropped.
    std::shared_ptr<bool> m_vivant = std::make_shared<bool>(true);
};

} // namespace zelvan
