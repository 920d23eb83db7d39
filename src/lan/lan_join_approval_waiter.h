#pragma once

#include "core/zelvan_exception.h"

#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace zelvan {

// A wait whose polls all came back empty.
class LanJoinApprovalTimeout : public ZelvanException {
public:
    LanJoinApprovalTimeout() : ZelvanException(QStringLiteral("Approbation non reçue à temps.")) {}
};

// A wait that was cancelled (the join page closed, or the user gave up).
class LanJoinApprovalCancelled : public ZelvanException {
public:
    LanJoinApprovalCancelled() : ZelvanException(QStringLiteral("Attente de l’approbation annulée.")) {}
};

// Repeats the approval poll while the principal device's administrator decides: the first poll
// at once, then one every `pollInterval`, at most `maxPolls`. A wait blocks its calling thread
// (the synchronisation thread); `cancel` may come from any thread and ends the wait before
// its next poll, or at once during a pause of the default delay. A result that arrives after
// `cancel` is dropped.
class LanJoinApprovalWaiter {
public:
    using Delay = std::function<void(std::chrono::milliseconds)>;

    static constexpr std::chrono::milliseconds pollInterval{2000};
    static constexpr int maxPolls = 30;

    // Without `delay`, pauses on the waiter's own condition, which `cancel` wakes.
    explicit LanJoinApprovalWaiter(Delay delay = {});

    template <typename T> T wait(const std::function<std::optional<T>()>& poll) {
        begin();
        try {
            for (int attempt = 0;; ++attempt) {
                if (attempt == maxPolls)
                    throw LanJoinApprovalTimeout();
                throwIfCancelled();
                std::optional<T> result = poll();
                throwIfCancelled();
                if (result) {
                    finish();
                    return std::move(*result);
                }
                if (attempt + 1 < maxPolls)
                    pause();
            }
        } catch (...) {
            finish();
            throw;
        }
    }

    void cancel();
    bool running() const { return m_running.load(); }

private:
    void begin();
    void finish();
    void throwIfCancelled() const;
    void pause();

    Delay m_delay;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_running{false};
    QMutex m_mutex;
    QWaitCondition m_wake;
};

} // namespace zelvan
