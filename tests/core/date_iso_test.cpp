/*
 * Checks the texts that DateIso writes for dates and instants, and the values it reads back from
 * them. The writers are compared with what QDateTime::toString gives for the same moments, the
 * readers with QDateTime values built by hand, and round trips then join the two sides. Local
 * forms carry no suffix and UTC forms end in Z; instants with microseconds travel as a qint64
 * count since 1970, because QDateTime stops at milliseconds. One test sets the process's TZ
 * variable and must put it back before it ends, since other tests here use the local zone.
 */
#include "core/date_iso.h"

#include <ctime>
#include <gtest/gtest.h>

using namespace zelvan;

TEST(DateIso, WritesLocalAndUtcForms) {
    // The 7 milliseconds must come out as .007: the fraction is padded to three digits, and stays
    // even when it is zero, as the local case below shows.
    const QDateTime moment(QDate(2026, 12, 15), QTime(5, 30, 0, 7), Qt::UTC);
    EXPECT_EQ(DateIso::utc(moment), QStringLiteral("2026-12-15T05:30:00.007Z"));
    const QDateTime local(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    EXPECT_EQ(DateIso::local(local), QStringLiteral("2026-01-02T03:04:05.000"));
    EXPECT_EQ(DateIso::date(QDate(2026, 3, 9)), QStringLiteral("2026-03-09"));
}

// The writers spell the digits themselves: each must give what the locale's formatter
// gives, for every kind of moment and at the edges of the four-digit year.
TEST(DateIso, WritesWhatTheFormatterWrites) {
    // The reference text. The moment is converted to the wanted zone before it is formatted, and
    // the Z is appended by hand, so an invalid moment gives a null text in the local form but a
    // lone "Z" in the UTC one.
    const auto attendu = [](const QDateTime& m, bool utc) {
        return utc ? m.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z')
                   : m.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    };
    // Years 999 and 10000 lie just outside the four-digit range, 1000 and 9999 just inside. The
    // offset moments force a real conversion: 02:30 at +01:00 is 01:30 UTC. The last two are
    // invalid, one empty and one with a valid time on 30 February.
    const QList<QDateTime> moments{
        QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59, 999), Qt::LocalTime),
        QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(2026, 3, 29), QTime(2, 30, 0, 10), Qt::OffsetFromUTC, 3600),
        QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::OffsetFromUTC, -19800),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 1), Qt::UTC),
        QDateTime(QDate(1000, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(999, 12, 31), QTime(12, 0), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(12, 0), Qt::UTC),
        QDateTime(QDate(10000, 1, 1), QTime(12, 0), Qt::UTC),
        QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::UTC),
        QDateTime(),
        QDateTime(QDate(2026, 2, 30), QTime(1, 0), Qt::LocalTime),
    };
    for (const QDateTime& m : moments) {
        SCOPED_TRACE(m.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(DateIso::local(m), attendu(m, false));
        EXPECT_EQ(DateIso::utc(m), attendu(m, true));
        // QString treats a null text and an empty one as equal, so the comparisons above cannot
        // tell them apart; this one does.
        EXPECT_EQ(DateIso::local(m).isNull(), attendu(m, false).isNull());
    }
}

// The same for the forms with microseconds, in a zone with summer time: the instants around
// both changes (the hour that does not exist, the hour that comes twice), before 1970 and
// at the edges of the four-digit year.
TEST(DateIso, WritesMicrosecondsAsTheFormatterWrites) {
    const QByteArray ancien = qgetenv("TZ");
    // An unset TZ and an empty one both read as an empty array, so presence is kept separately to
    // choose the right way back at the end.
    const bool avait = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Paris");
    tzset();
    // QDateTime holds milliseconds only, so the last three digits are appended by hand, padded: 7
    // becomes "007".
    const auto formatteur = [](qint64 micros, bool utc) {
        qint64 ms = micros / 1000;
        qint64 reste = micros % 1000;
        // C++ division rounds toward zero. For -1 it gives ms 0 and reste -1, which this turns
        // into ms -1 and reste 999, hence 23:59:59.999999 on the last day of 1969.
        if (reste < 0) {
            reste += 1000;
            --ms;
        }
        const QDateTime m =
            utc ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime::fromMSecsSinceEpoch(ms);
        return m.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
               QStringLiteral("%1").arg(reste, 3, 10, QLatin1Char('0')) +
               (utc ? QStringLiteral("Z") : QString());
    };
    // The arguments are a UTC date and time, so Paris time is one or two hours ahead of what is
    // written in the list below.
    const auto micros = [](int a, int mo, int j, int h, int mi, int s, int ms, int us) {
        return QDateTime(QDate(a, mo, j), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch() * 1000 + us;
    };
    // The first two instants are one microsecond apart, yet Paris goes from 01:59:59.999999 to
    // 03:00:00. The next two are an hour apart and both show 02:30. The 1969 entry plus one is
    // exactly 0, the neighbour of the -1 that follows it.
    const QList<qint64> instants{
        micros(2025, 3, 30, 0, 59, 59, 999, 999),
        micros(2025, 3, 30, 1, 0, 0, 0, 0),
        micros(2025, 10, 26, 0, 30, 0, 5, 7),
        micros(2025, 10, 26, 1, 30, 0, 5, 7),
        micros(2026, 12, 15, 5, 30, 0, 123, 456),
        micros(1969, 12, 31, 23, 59, 59, 999, 999) + 1,
        -1,
        micros(1000, 1, 1, 0, 0, 0, 0, 1),
        micros(9999, 12, 31, 21, 0, 0, 0, 0),
        micros(999, 12, 31, 12, 0, 0, 0, 9),
    };
    for (const qint64 instant : instants) {
        SCOPED_TRACE(instant);
        EXPECT_EQ(DateIso::localMicro(instant), formatteur(instant, false));
        EXPECT_EQ(DateIso::utcMicro(instant), formatteur(instant, true));
    }
    // Both instants of the hour that comes twice keep their own text.
    EXPECT_EQ(DateIso::localMicro(micros(2025, 10, 26, 0, 30, 0, 5, 7)),
              QStringLiteral("2025-10-26T02:30:00.005007"));
    // 00:30 UTC is 02:30 at +02:00 and 01:30 UTC is 02:30 at +01:00; the local form writes no
    // offset, so the two texts are the same.
    EXPECT_EQ(DateIso::localMicro(micros(2025, 10, 26, 1, 30, 0, 5, 7)),
              QStringLiteral("2025-10-26T02:30:00.005007"));
    EXPECT_EQ(DateIso::localMicro(micros(2025, 3, 30, 1, 0, 0, 0, 0)),
              QStringLiteral("2025-03-30T03:00:00.000000"));
    // TZ belongs to the whole process. The checks above are EXPECT and not ASSERT, so a failed one
    // still lets the test reach this restoration.
    if (avait)
        qputenv("TZ", ancien);
    else
        qunsetenv("TZ");
    tzset();
}

TEST(DateIso, ReadsWhatItWritesAndCommonForms) {
    const QDateTime local(QDate(2026, 1, 2), QTime(3, 4, 5, 600), Qt::LocalTime);
    EXPECT_EQ(DateIso::lire(DateIso::local(local)), local);
    // Six digits of fraction are accepted, but the QDateTime keeps only the first three.
    EXPECT_EQ(DateIso::lire(QStringLiteral("2026-12-15T05:30:00.123456Z"))->toUTC(),
              QDateTime(QDate(2026, 12, 15), QTime(5, 30, 0, 123), Qt::UTC));
    EXPECT_EQ(DateIso::lire(QStringLiteral("2026-12-15"))->date(), QDate(2026, 12, 15));
    EXPECT_EQ(DateIso::lire(QStringLiteral("2026-12-15T06:30:00+01:00"))->toUTC().time(), QTime(5, 30));
    EXPECT_FALSE(DateIso::lire(QStringLiteral("15/12/2026")).has_value());
    // A well-formed text with an impossible day is refused, not carried over into March.
    EXPECT_FALSE(DateIso::lire(QStringLiteral("2026-02-30")).has_value());
}

// The local forms have a reading of their own, without the expression: each must give
// what the general reading gives, an impossible day or time included.
TEST(DateIso, ReadsLocalFormsWithAndWithoutFraction) {
    struct Cas {
        const char* texte;
        std::optional<QDateTime> attendu;
    };
    const auto local = [](int a, int mo, int j, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return std::optional<QDateTime>(QDateTime(QDate(a, mo, j), QTime(h, mi, s, ms), Qt::LocalTime));
    };
    // A fraction is scaled by its length, so ".5" is 500 ms and ",25" is 250 ms. One to nine
    // digits are accepted; a bare point and ten digits are refused. The month needs both digits,
    // and 24:00:00 is not taken as the next midnight.
    const Cas cas[] = {
        {"2026-12-15", local(2026, 12, 15)},
        {"  2026-12-15  ", local(2026, 12, 15)},
        {"2026-12-15T05:30:09", local(2026, 12, 15, 5, 30, 9)},
        {"2026-12-15 05:30:09", local(2026, 12, 15, 5, 30, 9)},
        {"2026-12-15T05:30:09.5", local(2026, 12, 15, 5, 30, 9, 500)},
        {"2026-12-15T05:30:09,25", local(2026, 12, 15, 5, 30, 9, 250)},
        {"2026-12-15T05:30:09.123456", local(2026, 12, 15, 5, 30, 9, 123)},
        {"2026-12-15T05:30:09.123456789", local(2026, 12, 15, 5, 30, 9, 123)},
        {"2026-12-15T05:30", local(2026, 12, 15, 5, 30)},
        {"2026-02-29", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-12-15T24:00:00", std::nullopt},
        {"2026-12-15T05:60:00", std::nullopt},
        {"2026-12-15T05:30:09.", std::nullopt},
        {"2026-12-15T05:30:09.1234567890", std::nullopt},
        {"2026-12-15T05:30:0x", std::nullopt},
        {"2026-12-15X05:30:09", std::nullopt},
        {"2026/12/15", std::nullopt},
        {"2026-1-15", std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte);
        EXPECT_EQ(DateIso::lire(QString::fromLatin1(c.texte)), c.attendu);
    }
}

// The instants the synchronisation writes ("…Z") have their own reading too: each gives the
// general reading's result, in UTC, and a form it does not know still reads as before.
TEST(DateIso, ReadsUtcFormsAsTheGeneralReadingDoes) {
    struct Cas {
        const char* texte;
        std::optional<QDateTime> attendu;
    };
    const auto utc = [](int a, int mo, int j, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return std::optional<QDateTime>(QDateTime(QDate(a, mo, j), QTime(h, mi, s, ms), Qt::UTC));
    };
    // The Z may follow a date alone, a time without seconds or a space, but it may not be doubled
    // or stand by itself.
    const Cas cas[] = {
        {"2026-12-15T05:30:09Z", utc(2026, 12, 15, 5, 30, 9)},
        {" 2026-12-15T05:30:09Z ", utc(2026, 12, 15, 5, 30, 9)},
        {"2026-12-15 05:30:09Z", utc(2026, 12, 15, 5, 30, 9)},
        {"2026-12-15T05:30:09.5Z", utc(2026, 12, 15, 5, 30, 9, 500)},
        {"2026-12-15T05:30:09.123456Z", utc(2026, 12, 15, 5, 30, 9, 123)},
        {"2026-12-15T05:30:09.123456789Z", utc(2026, 12, 15, 5, 30, 9, 123)},
        {"2026-12-15T05:30:09 Z", utc(2026, 12, 15, 5, 30, 9)},
        {"2026-12-15T05:30Z", utc(2026, 12, 15, 5, 30)},
        {"2026-12-15Z", utc(2026, 12, 15)},
        {"2026-02-29T05:30:09Z", std::nullopt},
        {"2026-12-15T24:00:00Z", std::nullopt},
        {"2026-12-15T05:30:09.Z", std::nullopt},
        {"2026-12-15T05:30:09.1234567890Z", std::nullopt},
        {"2026-12-15T05:30:09ZZ", std::nullopt},
        {"Z", std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte);
        const auto lu = DateIso::lire(QString::fromLatin1(c.texte));
        EXPECT_EQ(lu, c.attendu);
        if (lu && c.attendu) {
            // QDateTime equality compares instants, so a result in local time would pass the
            // comparison above; the zone needs its own check.
            EXPECT_EQ(lu->timeSpec(), Qt::UTC);
        }
    }
}

TEST(DateIso, KeepsMicrosecondsWhenTheyArePresent) {
    const QDateTime seconde(QDate(2026, 12, 15), QTime(5, 30, 0, 123), Qt::UTC);
    const qint64 micro = seconde.toMSecsSinceEpoch() * 1000 + 456;
    EXPECT_EQ(DateIso::utcMicro(micro), QStringLiteral("2026-12-15T05:30:00.123456Z"));
    const QString local = DateIso::localMicro(micro);
    // The hour depends on the machine's zone, so only the fraction can be checked literally. The
    // round trip below works because the text is written and read in the same zone.
    EXPECT_TRUE(local.endsWith(QStringLiteral(".123456"))) << local.toStdString();
    EXPECT_EQ(DateIso::lireMicrosecondes(local), micro);
    EXPECT_EQ(DateIso::lireMicrosecondes(DateIso::utcMicro(micro)), micro);
    // Text order is time order, with or without the extra digits.
    EXPECT_LT(DateIso::local(seconde), DateIso::localMicro(micro));
    EXPECT_EQ(DateIso::lireMicrosecondes(QStringLiteral("2026-12-15T05:30:00Z")),
              QDateTime(QDate(2026, 12, 15), QTime(5, 30), Qt::UTC).toMSecsSinceEpoch() * 1000);
    EXPECT_FALSE(DateIso::lireMicrosecondes(QStringLiteral("pas une date")).has_value());
    // Before 1970 the fraction stays positive.
    EXPECT_EQ(DateIso::utcMicro(-1), QStringLiteral("1969-12-31T23:59:59.999999Z"));
    // The two clocks are read one after the other, so they are compared in milliseconds with a
    // second of tolerance.
    const qint64 maintenant = DateIso::microsecondesMaintenant();
    EXPECT_LE(std::llabs(maintenant / 1000 - QDateTime::currentMSecsSinceEpoch()), 1000);
}

TEST(DateIso, AListsReaderGivesWhatEachTextReadsThroughRepeatsAndChanges) {
    // The reader keeps the last text: a repeat, a change, an unreadable text and a return to
    // an earlier one must each read as that text alone reads.
    const QStringList textes{QStringLiteral("2026-12-15T05:30:00.123"),
                             QStringLiteral("2026-12-15T05:30:00.123"),
                             QStringLiteral("2026-12-16T08:00:00"),
                             QStringLiteral("pas une date"),
                             QStringLiteral("pas une date"),
                             QStringLiteral("2026-12-15T05:30:00.123"),
                             QString()};
    // One reader serves the whole loop: a new one for each text would never meet a repeat.
    LecteurDateIso lecteur;
    for (const QString& texte : textes) {
        SCOPED_TRACE(texte.toStdString());
        EXPECT_EQ(lecteur.lire(texte), DateIso::lire(texte));
    }
}
