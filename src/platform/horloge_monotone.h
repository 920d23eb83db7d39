#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace zelvan {

// A clock that only moves forward, for the time rules of scanning (double reads, the gap
// between the keys of a reader's burst): a change of the wall clock must not merge two
// scans or split one code.
class HorlogeMonotone {
public:
    virtual ~HorlogeMonotone() = default;
    // Microseconds since an arbitrary origin fixed for the life of the clock.
    virtual qint64 maintenantUs() const = 0;
    qint64 maintenantMs() const { return maintenantUs() / 1000; }
};

// The operating system's monotonic clock.
class HorlogeMonotoneSysteme final : public HorlogeMonotone {
public:
    HorlogeMonotoneSysteme() { m_depart.start(); }
    qint64 maintenantUs() const override { return m_depart.nsecsElapsed() / 1000; }

private:
    QElapsedTimer m_depart;
};

} // namespace zelvan
