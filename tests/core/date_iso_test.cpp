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
