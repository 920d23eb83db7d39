#pragma once

#include "core/horloge.h"

#include <QDateTime>

namespace zelvan::test {

// A clock that shows the moment a test sets, and moves only when told.
class HorlogeFixe : public Horloge {
public:
    explicit HorlogeFixe(qint64 micros = 0) : m_micros(micros) {}
    // The local date-time plus extra microseconds beyond its milliseconds.
    explicit HorlogeFixe(const QDateTime& moment, int microsEnPlus = 0)
        : m_micros(moment.toMSecsSinceEpoch() * 1000 + microsEnPlus) {}

    qint64 maintenantMicros() const override { return m_micros; }
    void regler(qint64 micros) { m_micros = micros; }
    void avancer(qint64 micros) { m_micros += micros; }

private:
    qint64 m_micros;
};

} // namespace zelvan::test
