/*
 * Checks a quantity stored as a whole number of half units, so that 3 means one and a half. The
 * tests cover its display, the amount it gives for a price, the conversion from an old decimal
 * stock, and its comparison and arithmetic. Values that cannot be represented must raise an error
 * rather than be rounded or wrapped, and the messages compared here are fixed codes.
 */
#include "catalogue/quantite_x2.h"
#include "core/format_error.h"
#include "core/range_error.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

TEST(QuantiteX2, FormatsWholeAndHalfQuantitiesWithADecimalComma) {
    // For 2001 half units, 2001 / 2 gives 1000 with one half left, shown as "1000,5" without a
    // thousands separator.
    const struct {
        qint64 demi;
        const char* texte;
        bool entiere;
    } cas[] = {{0, "0", true}, {1, "0,5", false}, {2, "1", true}, {3, "1,5", false}, {2001, "1000,5", false}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.demi);
        EXPECT_EQ(QuantiteX2(c.demi).formatUtilisateur(), QString::fromUtf8(c.texte));
        EXPECT_EQ(QuantiteX2(c.demi).estEntiere(), c.entiere);
    }
}

TEST(QuantiteX2, AmountRoundsHalfAnAmountUp) {
    // The amount is price times half units divided by two: 125 x 1 / 2 = 62.5 becomes 63, and 125
    // x 3 / 2 = 187.5 becomes 188. Only an odd product needs rounding.
    const struct {
        double prix;
        qint64 demi;
        qint64 montant;
    } cas[] = {{1000, 3, 1500}, {125, 1, 63}, {125, 3, 188}, {0, 7, 0}, {1, 1, 1}, {250, 0, 0}};
    for (const auto& c : cas) {
        SCOPED_TRACE(testing::Message() << c.prix << " x " << c.demi);
        EXPECT_EQ(QuantiteX2(c.demi).montantXaf(c.prix), c.montant);
    }
}

TEST(QuantiteX2, AmountRefusesAPriceThatIsNotAWholePositiveNumber) {
    // Zero is missing from the refused prices because it is valid: the table above expects a price
    // of 0 to give 0.
    for (const double prix : {99.5, -1.0, 0.25}) {
        SCOPED_TRACE(prix);
        try {
            (void)QuantiteX2(2).montantXaf(prix);
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("PRIX_XAF_INVALIDE"));
        }
    }
    EXPECT_THROW((void)QuantiteX2(2).montantXaf(std::numeric_limits<double>::quiet_NaN()), ArgumentError);
    EXPECT_THROW((void)QuantiteX2(2).montantXaf(std::numeric_limits<double>::infinity()), ArgumentError);
    // A price so large that the amount leaves 64 bits is refused, not wrapped around.
    EXPECT_THROW((void)QuantiteX2(1000).montantXaf(1e18), FormatError);
}

TEST(QuantiteX2, FromHistoricalStockTakesOnlyWholeHalfUnits) {
    // The input doubles into the stored value, so 2.5 gives 5. Negative zero counts as zero and is
    // accepted.
    const struct {
        double quantite;
        qint64 demi;
    } acceptes[] = {{2.5, 5}, {3, 6}, {0, 0}, {-0.0, 0}, {0.5, 1}};
    for (const auto& c : acceptes) {
        SCOPED_TRACE(c.quantite);
        EXPECT_EQ(QuantiteX2::depuisStockHistorique(c.quantite).valeurX2, c.demi);
    }
    // 1.25 and 2.3 double to 2.5 and 4.6, which are not whole. -0.5 doubles to a whole number but
    // is negative, and 1e300 is far beyond 64 bits. They all share one message with NaN and
    // infinity.
    for (const double refusee : {1.25, -0.5, 2.3, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(refusee);
        try {
            (void)QuantiteX2::depuisStockHistorique(refusee);
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE"));
        }
    }
}

TEST(QuantiteX2, CompareAndSubtractNeverGoBelowZero) {
    EXPECT_LT(QuantiteX2(4).compareTo(QuantiteX2(5)), 0);
    EXPECT_EQ(QuantiteX2(5).compareTo(QuantiteX2(5)), 0);
    EXPECT_GT(QuantiteX2(6).compareTo(QuantiteX2(5)), 0);
    // Reaching exactly zero is allowed; only a result below it, as with 4 - 5 further down, is
    // refused.
    EXPECT_EQ((QuantiteX2(5) - QuantiteX2(5)).valeurX2, 0);
    EXPECT_EQ((QuantiteX2(9) - QuantiteX2(4)).valeurX2, 5);
    EXPECT_EQ((QuantiteX2(9) + QuantiteX2(4)).valeurX2, 13);
    try {
        (void)(QuantiteX2(4) - QuantiteX2(5));
        ADD_FAILURE() << "went below zero";
    } catch (const RangeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("STOCK_INSUFFISANT"));
    }
}
