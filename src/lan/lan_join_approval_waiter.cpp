/*
 * Implements the pieces `wait` is built from: one wait at a time claims `m_running`, and the
 * default pause between polls ends early when `cancel` sets the flag and wakes the condition.
 */
#include "lan/lan_join_approval_waiter.h"

#include <QDeadlineTimer>

namespace zelvan {

LanJoinApprovalWaiter::LanJoinApprovalWaiter(Delay delay) : m_delay(std::move(delay)) {}

void LanJoinApprovalWaiter::begin() {
    bool idle = false;
    if (!m_running.compare_exchange_strong(idle, true))
        throw StateError(QStringLiteral("Une attente est déjà en cours."));
    m_cancelled = false;
}

void LanJoinApprovalWaiter::finish() {
    m_running = false;
}

void LanJoinApprovalWaiter::throwIfCancelled() const {
    if (m_cancelled.load())
        throw LanJoinApprovalCancelled();
}

void LanJoinApprovalWaiter::cancel() {
    QMutexLocker verrou(&m_mutex);
    // Set under the mutex, so it cannot fall between the test in `pause` and its sleep and be
    // missed.
    m_cancelled = true;
    m_wake.wakeAll();
}

void LanJoinApprovalWaiter::pause() {
    if (m_delay) {
        m_delay(pollInterval);
        return;
    }
    QMutexLocker verrou(&m_mutex);
    QDeadlineTimer echeance(pollInterval);
    while (!m_cancelled.load() && !echeance.hasExpired())
        m_wake.wait(&m_mutex, echeance);
}

} // namespace zelvan
