/*
 * Counts time, admits requests and bounds the work each of them starts. `SystemClock` supplies
 * both the milliseconds and the timers, so the rate windows, the deadline and the timeout of
 * `LanRequestWork::run` follow one replaceable clock. `LanHttpRuntime` guards its counters with a
 * single mutex and refuses by throwing `LanHttpFailure`. In `run`, the timer and the operation
 * race to settle one promise, while the pending count drops only when the operation itself ends,
 * which is what `drain` waits for.
 */
#include "lan/lan_http_runtime.h"

#include "sync/lan_http_failure.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace zelvan {

namespace {

// A timer of the server's thread: cancelled, it leaves the event loop's timer list at once,
// since every request arms several (idle, body, parse, work) that almost never fire, and
// thousands of dormant timers would slow each later one down.
class SystemTimer final : public LanTimer {
public:
    void cancel() override {
        // The flag is set from whichever thread calls, because the armed callback tests it before
        // acting. The `QTimer` itself may be stopped only on its own thread; elsewhere it is left
        // to fire and do nothing.
        cancelled->store(true);
        if (QThread::currentThread() != owner)
            return;
        if (QTimer* t = timer.data()) {
            timer.clear();
            t->stop();
            t->deleteLater();
        }
    }
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // Stays null for a timer armed from another thread, so `cancel` then goes no further than the
    // flag.
    QThread* owner = nullptr;
    QPointer<QTimer> timer;
};

class SystemClock final : public LanClock {
public:
    SystemClock() { m_origin.start(); }
    qint64 nowMs() const override { return m_origin.elapsed(); }
    std::shared_ptr<LanTimer> after(QObject* context, std::chrono::milliseconds delay,
                                    std::function<void()> action) override {
        auto timer = std::make_shared<SystemTimer>();
        if (!context || QThread::currentThread() != context->thread()) {
            // Armed from another thread: the timer cannot be owned here; a cancelled one only
            // does nothing when it fires.
            QTimer::singleShot(delay, context, [cancelled = timer->cancelled, action = std::move(action)] {
                if (!cancelled->load())
                    action();
            });
            return timer;
        }
        // As a child of the context the timer dies with it, so the action cannot run on a
        // destroyed context.
        auto* t = new QTimer(context);
        t->setSingleShot(true);
        timer->owner = t->thread();
        timer->timer = t;
        QObject::connect(t, &QTimer::timeout, t,
                         [t, cancelled = timer->cancelled, action = std::move(action)] {
                             t->deleteLater();
                             if (!cancelled->load())
                                 action();
                         });
        t->start(delay);
        return timer;
    }

private:
    QElapsedTimer m_origin;
};

} // namespace

LanClock& LanClock::system() {
    static SystemClock clock;
    return clock;
}

// The caller must hold `m_mutex`. With a limit of 3, the fourth request in a window raises the
// count to 4 and is refused; later ones keep failing until the window is purged.
void LanHttpRuntime::rate(const QString& key, int limit) {
    const qint64 now = m_clock.nowMs();
    const qint64 window = m_limits.rateWindow.count();
    // Old windows go only here: a window is fixed from its first request until it is purged.
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        // With a window of 60000 ms opened at 1000, the entry is still there at 60999 and goes at
        // 61000.
        if (now - it->windowStart >= window)
            it = m_windows.erase(it);
        else
            ++it;
    }
    auto it = m_windows.find(key);
    if (it == m_windows.end()) {
        // Only a new key is refused when the table is full; keys that already have a window go on
        // being counted.
        if (m_windows.size() >= m_limits.maxRateWindows)
            throw LanHttpFailure(SyncWireError::RateLimited);
        it = m_windows.insert(key, RateWindow{now, 0});
    }
    ++it->requestCount;
    if (it->requestCount > limit)
        throw LanHttpFailure(SyncWireError::RateLimited);
}

void LanHttpRuntime::enter(const QString& address) {
    std::lock_guard verrou(m_mutex);
    // Counted before the slot check, so a request refused for lack of a slot still uses up part of
    // the address's window.
    rate(QStringLiteral("ip:") + address, m_limits.addressRequestsPerWindow);
    if (m_active >= m_limits.maxConcurrentRequests)
        throw LanHttpFailure(SyncWireError::RateLimited);
    ++m_active;
}

void LanHttpRuntime::leave() {
    std::lock_guard verrou(m_mutex);
    if (m_active > 0)
        --m_active;
}

void LanHttpRuntime::enterDevice(const QString& key) {
    std::lock_guard verrou(m_mutex);
    rate(QStringLiteral("device:") + key, m_limits.deviceRequestsPerWindow);
    const int enCours = m_deviceInFlight.value(key);
    if (enCours >= m_limits.maxConcurrentPerDevice)
        throw LanHttpFailure(SyncWireError::RateLimited);
    m_deviceInFlight.insert(key, enCours + 1);
}

void LanHttpRuntime::leaveDevice(const QString& key) {
    std::lock_guard verrou(m_mutex);
    const auto it = m_deviceInFlight.find(key);
    if (it == m_deviceInFlight.end())
        return;
    if (*it <= 1)
        m_deviceInFlight.erase(it);
    else
        --*it;
}

int LanHttpRuntime::activeRequests() const {
    std::lock_guard verrou(m_mutex);
    return m_active;
}

int LanHttpRuntime::deviceInFlight(const QString& key) const {
    std::lock_guard verrou(m_mutex);
    return m_deviceInFlight.value(key);
}

int LanHttpRuntime::liveWindows() const {
    std::lock_guard verrou(m_mutex);
    return static_cast<int>(m_windows.size());
}

LanRequestDeadline::LanRequestDeadline(LanClock& clock, std::chrono::milliseconds duration)
    : m_clock(clock), m_startMs(clock.nowMs()), m_duration(duration),
      m_steadyEnd(std::chrono::steady_clock::now() + duration) {}

bool LanRequestDeadline::expired() const {
    return m_cancelled->load() || m_clock.nowMs() - m_startMs >= m_duration.count();
}

void LanRequestDeadline::markExpired() {
    m_cancelled->store(true);
}

void LanRequestDeadline::check() const {
    if (expired())
        throw LanHttpFailure(SyncWireError::Timeout);
}

RequestScope LanRequestDeadline::scope() const {
    RequestScope scope;
    // This end is on the steady clock and fixed at construction, so moving a test clock by hand
    // does not shift it; the shared flag is what carries an early expiry.
    scope.deadline = m_steadyEnd;
    scope.cancellation = m_cancelled;
    return scope;
}

QFuture<void> LanRequestWork::run(QFuture<void> operation, std::chrono::milliseconds timeout,
                                  std::shared_ptr<LanRequestDeadline> deadline) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    // With the context gone nothing could deliver a result, so the work fails at once and is not
    // counted as pending.
    if (!m_context) {
        promise->setException(std::make_exception_ptr(LanHttpFailure(SyncWireError::Timeout)));
        promise->finish();
        return result;
    }
    // Counted before the continuations are attached, since an operation that has already finished
    // could run them straight away.
    ++m_pending;
    auto settled = std::make_shared<bool>(false);
    std::shared_ptr<LanTimer> timer = m_clock.after(m_context, timeout, [promise, settled, deadline] {
        // The timeout answers the caller and marks the deadline but leaves `m_pending` alone,
        // since the operation may still be running.
        if (*settled)
            return;
        *settled = true;
        if (deadline)
            deadline->markExpired();
        promise->setException(std::make_exception_ptr(LanHttpFailure(SyncWireError::Timeout)));
        promise->finish();
    });
    // Runs once, whether the operation ended with a result, a failure, or was dropped unfinished.
    auto once = std::make_shared<bool>(false);
    auto end = [this, promise, settled, timer, once](std::exception_ptr failure) {
        if (*once)
            return;
        *once = true;
        timer->cancel();
        if (!*settled) {
            *settled = true;
            if (failure)
                promise->setException(failure);
            promise->finish();
        }
        this->ended();
    };
    // Taking the future rather than its value lets the first continuation see a failure as well as
    // a success; an operation cancelled without an exception skips it and reaches `onCanceled`.
    operation
        .then(m_context.data(),
              [end](QFuture<void> ended) {
                  try {
                      ended.waitForFinished();
                  } catch (...) {
                      return end(std::current_exception());
                  }
                  end(nullptr);
              })
        .onCanceled(m_context.data(),
                    [end] { end(std::make_exception_ptr(LanHttpFailure(SyncWireError::InvalidPayload))); });
    return result;
}

void LanRequestWork::ended() {
    if (--m_pending > 0)
        return;
    // The list is emptied before any promise finishes, because a continuation woken by `finish`
    // may call `drain` or `run` again and change `m_drains` during the loop.
    const auto drains = std::exchange(m_drains, {});
    for (const auto& drain : drains)
        drain->finish();
}

QFuture<void> LanRequestWork::drain() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    if (m_pending == 0)
        promise->finish();
    else
        m_drains.append(promise);
    return promise->future();
}

} // namespace zelvan
