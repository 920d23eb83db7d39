#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace zelvan {

// The time as business services read it. Services take one by reference so that tests
// can fix the moment; references made of the microsecond clock ("VTE-…") and the day
// boundaries of late marking depend on it.
class Horloge {
public:
    virtual ~Horloge() = default;

    // Microseconds since 1970-01-01T00:00:00Z.
    virtual qint64 maintenantMicros() const = 0;

    // The same moment as a local date-time (milliseconds; Qt keeps no finer grain).
    QDateTime maintenant() const;
    // Local ISO-8601 with six fraction digits: "2026-12-15T05:30:00.123456".
    QString texteLocal() const { return texteLocal(maintenantMicros()); }
    // UTC ISO-8601 with "Z": "2026-12-15T04:30:00.123456Z".
    QString texteUtc() const { return texteUtc(maintenantMicros()); }
    // The local calendar day.
    QDate aujourdhui() const { return maintenant().date(); }

    static QString texteLocal(qint64 micros);
    static QString texteUtc(qint64 micros);
};

// The machine's clock.
class HorlogeSysteme : public Horloge {
public:
    qint64 maintenantMicros() const override;
};

} // namespace zelvan
