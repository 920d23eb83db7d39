#include "core/date_iso.h"

#include <gtest/gtest.h>

using namespace zelvan;

TEST(DateIso, WritesLocalAndUtcForms) {
    const QDateTime moment(QDate(2026, 12, 15), QTime(5, 30, 0, 7), Qt::UTC);
    EXPECT_EQ(DateIso::utc(moment), QStringLiteral("2026-12-15T05:30:00.007Z"));
    const QDateTime local(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    EXPECT_EQ(DateIso::local(local), QStringLiteral("2026-01-02T03:04:05.000"));
    EXPECT_EQ(DateIso::date(QDate(2026, 3, 9)), QStringLiteral("2026-03-09"));
}

TEST(DateIso, ReadsWhatItWritesAndCommonForms) {
    const QDateTime local(QDate(2026, 1, 2), QTime(3, 4, 5, 600), Qt::LocalTime);
    EXPECT_EQ(DateIso::lire(DateIso::local(local)), local);
    EXPECT_EQ(DateIso::lire(QStringLiteral("2026-12-15T05:30:00.123456Z"))->toUTC(),
              QDateTime(QDate(2026, 12, 15), QTime(5, 30, 0, 123), Qt::UTC));
    EXPECT_EQ(DateIso::lire(QStringLiteral("2026-12-15"))->date(), QDate(2026, 12, 15));
    EXPECT_EQ(DateIso::lire(QStringLiteral("2026-12-15T06:30:00+01:00"))->toUTC().time(), QTime(5, 30));
    EXPECT_FALSE(DateIso::lire(QStringLiteral("15/12/2026")).has_value());
    EXPECT_FALSE(DateIso::lire(QStringLiteral("2026-02-30")).has_value());
}

TEST(DateIso, KeepsMicrosecondsWhenTheyArePresent) {
    const QDateTime seconde(QDate(2026, 12, 15), QTime(5, 30, 0, 123), Qt::UTC);
    const qint64 micro = seconde.toMSecsSinceEpoch() * 1000 + 456;
    EXPECT_EQ(DateIso::utcMicro(micro), QStringLiteral("2026-12-15T05:30:00.123456Z"));
    const QString local = DateIso::localMicro(micro);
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
    const qint64 maintenant = DateIso::microsecondesMaintenant();
    EXPECT_LE(std::llabs(maintenant / 1000 - QDateTime::currentMSecsSinceEpoch()), 1000);
}
