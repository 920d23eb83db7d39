#pragma once

#include "sync/lan_http_limits.h"
#include "sync_server/server_operation_queue.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace zelvan {

// A timer that may be cancelled before it fires; cancelling after it fired does nothing.
class LanTimer {
public:
    virtual ~LanTimer() = default;
    virtual void cancel() = 0;
};

// The time the HTTP layer counts in: the rate windows and every timer of a request. Tests give
// a clock they move by hand, so that a 5 s timeout or a 60 s window passes at once.
class LanClock {
public:
    virtual ~LanClock() = default;
    // Milliseconds since an origin fixed for the life of the clock.
    virtual qint64 nowMs() const = 0;
    // Calls `action` on the thread of `context`, `delay` from now, unless cancelled first or
    // `context` is gone.
    virtual std::shared_ptr<LanTimer> after(QObject* context, std::chrono::milliseconds delay,
                                            std::function<void()> action) = 0;

    static LanClock& system();
};

// The counters of one server: rate windows per remote address and per device key, the
// requests in progress overall and per device key. A refused entry takes no slot; each `leave`
// answers one `enter` that returned, each `leaveDevice` one `enterDevice`.
class LanHttpRuntime {
public:
    explicit LanHttpRuntime(const LanHttpLimits& limits = LanHttpLimits::standard(),
                            LanClock& clock = LanClock::system())
        : m_limits(limits), m_clock(clock) {}

    const LanHttpLimits& limits() const { return m_limits; }
    LanClock& clock() const { return m_clock; }

    // Throws 429 "RATE_LIMITED" past the address's window or with every server slot taken.
    void enter(const QString& address);
    void leave();
    void enterDevice(const QString& key);
    void leaveDevice(const QString& key);

    int activeRequests() const;
    int deviceInFlight(const QString& key) const;
    int liveWindows() const;

private:
    struct RateWindow {
        qint64 windowStart = 0;
        int requestCount = 0;
    };
    // Counts one request of `key`; a refused request stays counted in its window.
    void rate(const QString& key, int limit);

    const LanHttpLimits& m_limits;
    LanClock& m_clock;
    // The server's thread uses it; a test or a tool may read it from another.
    mutable std::mutex m_mutex;
    QHash<QString, RateWindow> m_windows;
    QHash<QString, int> m_deviceInFlight;
    int m_active = 0;
};

// The time one request is allowed, counted from when the server made it (before its body is
// read), and the flag set once one of its steps timed out. The flag also cancels the server
// operations of the request that have not committed.
class LanRequestDeadline {
public:
    LanRequestDeadline(LanClock& clock, std::chrono::milliseconds duration);

    bool expired() const;
    void markExpired();
    // Throws 408 "TIMEOUT" once expired or out of time.
    void check() const;
    // The server operations' view of the same deadline.
    RequestScope scope() const;

private:
    LanClock& m_clock;
    qint64 m_startMs;
    std::chrono::milliseconds m_duration;
    std::chrono::steady_clock::time_point m_steadyEnd;
    AnnulationTache m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

// The operations started for one request that have not ended. Used on the thread of
// `context` only.
class LanRequestWork {
public:
    LanRequestWork(QObject* context, LanClock& clock) : m_context(context), m_clock(clock) {}

    // Completes as `operation` does, or fails with 408 "TIMEOUT" once `timeout` passes first,
    // marking `deadline` (when given). Either way the operation counts as pending until it has
    // really ended.
    QFuture<void> run(QFuture<void> operation, std::chrono::milliseconds timeout,
                      std::shared_ptr<LanRequestDeadline> deadline = {});
    // Ends once every operation pending now (and any started before they end) has ended.
    QFuture<void> drain();
    int pending() const { return m_pending; }

private:
    void ended();

    QPointer<QObject> m_context;
    LanClock& m_clock;
    int m_pending = 0;
    QList<std::shared_ptr<QPromise<void>>> m_drains;
};

} // namespace zelvan
