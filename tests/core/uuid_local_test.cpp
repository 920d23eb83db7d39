/*
 * Draws 5000 identifiers, checks the form of each, then checks over the whole set that none
 * repeats and that the random digits spread.
 */
#include "core/uuid_local.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace zelvan;

TEST(UuidLocal, RandomVersionFourInLowerCase) {
    static const QRegularExpression format(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    QSet<QChar> variants;
    QSet<QChar> firstDigits;
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i) {
        const QString id = genererUuidLocal();
        // In the pattern, $ also matches before a final newline, so the exact size is checked
        // separately.
        ASSERT_EQ(id.size(), 36);
        ASSERT_TRUE(format.match(id).hasMatch()) << id.toStdString();
        EXPECT_EQ(id.at(14), QLatin1Char('4'));
        seen.insert(id);
        // Index 19 opens the fourth group: 8 + 4 + 4 digits and three hyphens come before it.
        variants.insert(id.at(19));
        firstDigits.insert(id.at(0));
    }
    EXPECT_EQ(seen.size(), kCount) << "no identifier twice";
    EXPECT_EQ(variants.size(), 4) << "the variant digit takes all of 8, 9, a and b";
    EXPECT_EQ(firstDigits.size(), 16) << "random digits take every value";
}
