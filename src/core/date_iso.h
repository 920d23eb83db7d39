#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvan {

// The one place where dates become text and back: business rows carry local time
// without a zone, synchronisation columns ending in "AtUtc" carry UTC with "Z".
class DateIso {
public:
    // "2026-12-15T05:30:00.123" (local time, milliseconds always present).
    static QString local(const QDateTime& moment);
    // "2026-12-15T04:30:00.123Z".
    static QString utc(const QDateTime& moment);
    // The machine's clock, for the code that runs before any service holds a clock (the
    // creation and the upgrade steps of the file). Everything else reads "now" through the
    // `Horloge` it is given.
    static QString maintenantLocal();
    static QString maintenantUtc();
    // "2026-12-15".
    static QString date(const QDate& jour);
    // The present instant of the machine's clock in microseconds since the epoch; the same
    // restriction as above.
    static qint64 microsecondesMaintenant();
    // "2026-12-15T05:30:00.123456": local time with the six digits of the microseconds.
    static QString localMicro(qint64 microsecondesDepuisEpoque);
    // "2026-12-15T04:30:00.123456Z".
    static QString utcMicro(qint64 microsecondesDepuisEpoque);
    // The instant a text names, to the microsecond (digits beyond six are dropped); nothing
    // when `lire` cannot read it.
    static std::optional<qint64> lireMicrosecondes(const QString& texte);
    // Reads what the writers above produce, and the same forms with microseconds,
    // without fraction, or with an explicit offset.
    static std::optional<QDateTime> lire(const QString& texte);
    // `lire` for a text that came from outside: the same forms with a fraction of at most
    // six digits (what the system itself writes), and nothing around them.
    static std::optional<QDateTime> lireStricte(const QString& texte);
};

// `DateIso::lire` over the rows of one list: rows written together carry the same text, and
// each local conversion costs a time-zone computation, so the last text read is kept with its
// result. One per column and per read; not shared between threads.
class LecteurDateIso {
public:
    std::optional<QDateTime> lire(const QString& texte) {
        if (!m_lu || texte != m_texte) {
            m_texte = texte;
            m_date = DateIso::lire(texte);
            m_lu = true;
        }
        return m_date;
    }

private:
    bool m_lu = false;
    QString m_texte;
    std::optional<QDateTime> m_date;
};

} // namespace zelvan
