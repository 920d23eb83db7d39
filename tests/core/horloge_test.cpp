/*
 * Pins down the local text, UTC text and microsecond count that a fixed clock gives for one
 * instant, and checks the system clock against Qt's.
 */
#include "core/horloge.h"
#include "support/horloge_fixe.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zelvan;

// The milliseconds 123 and the extra 456 microseconds must join into the fraction .123456.
TEST(Horloge, TextsCarrySixFractionDigits) {
    const QDateTime local(QDate(2026, 3, 5), QTime(14, 7, 9, 123), Qt::LocalTime);
    test::HorlogeFixe horloge(local, 456);
    EXPECT_EQ(horloge.maintenantMicros(), local.toMSecsSinceEpoch() * 1000 + 456);
    EXPECT_EQ(horloge.texteLocal(), QStringLiteral("2026-03-05T14:07:09.123456"));
    EXPECT_EQ(horloge.texteUtc(),
              local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) + QStringLiteral("123456Z"));
    EXPECT_EQ(horloge.aujourdhui(), QDate(2026, 3, 5));
    EXPECT_EQ(horloge.maintenant(), local);

    // A whole second keeps its six zeros.
    test::HorlogeFixe rond(QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(rond.texteUtc(), QStringLiteral("2026-03-05T00:00:00.000000Z"));
}

TEST(Horloge, SystemClockMovesForwardInMicroseconds) {
    HorlogeSysteme horloge;
    const qint64 avant = QDateTime::currentMSecsSinceEpoch() * 1000;
    const qint64 lu = horloge.maintenantMicros();
    EXPECT_GE(lu, avant);
    // Five seconds in microseconds: room for a slow run, while a reading in nanoseconds would
    // overshoot by far.
    EXPECT_LT(lu - avant, 5'000'000);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}$)"))
                    .match(horloge.texteLocal())
                    .hasMatch());
}
