#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <functional>

namespace zelvan::test {

// Lets the event loop run (timers, animations, queued signals, worker results) until
// `condition` holds or `delaiMs` has passed; answers whether it holds.
inline bool attendre(const std::function<bool()>& condition, int delaiMs = 10000) {
    QDeadlineTimer limite(delaiMs);
    while (!condition()) {
        if (limite.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds (lets a deferred step happen, or not).
inline void laisserTourner(int ms) {
    QDeadlineTimer limite(ms);
    while (!limite.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
}

} // namespace zelvan::test
