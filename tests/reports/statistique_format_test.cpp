#include "core/statistique_format.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

struct CasFormatStatistique {
    double valeur;
    const char* montant;
    const char* pourcentage;
};

} // namespace

// One rounding for both texts: one decimal, a half away from zero on the exact binary value
// (1.15 is stored just below, -3.25 exactly), never a half to even nor a rounding of x × 10.
TEST(FormatStatistique, AmountsAndPercentagesShareOneRounding) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const CasFormatStatistique cas[] = {
        {1234567, "1 234 567 FCFA", "1234567,0 %"},
        {1234567.25, "1 234 567,3 FCFA", "1234567,3 %"},
        {2.96, "3,0 FCFA", "3,0 %"},
        {999.95, "1 000,0 FCFA", "1000,0 %"},
        {0.25, "0,3 FCFA", "0,3 %"},
        {1.15, "1,1 FCFA", "1,1 %"},
        {-0.04, "-0,0 FCFA", "-0,0 %"},
        {12.34, "12,3 FCFA", "12,3 %"},
        {-3.25, "-3,3 FCFA", "-3,3 %"},
        {-1500.5, "-1 500,5 FCFA", "-1500,5 %"},
        {25, "25 FCFA", "25,0 %"},
        {0, "0 FCFA", "0,0 %"},
        // 0.35 is stored just below and 2.675 just below too: printf's half-to-even or x × 10
        // rounding would give 0,4 and 2,7 for the wrong reasons on one and not the other.
        {0.35, "0,3 FCFA", "0,3 %"},
        {0.45, "0,5 FCFA", "0,5 %"},
        {1e-300, "0,0 FCFA", "0,0 %"},
        {nan, "NaN FCFA", "NaN %"},
        {inf, "Infinity FCFA", "Infinity %"},
        {-inf, "-Infinity FCFA", "-Infinity %"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.montant);
        EXPECT_EQ(formatMontant(c.valeur).toStdString(), c.montant);
        EXPECT_EQ(formatPourcentage(c.valeur).toStdString(), c.pourcentage);
    }
    EXPECT_EQ(formatMontant(1500, QStringLiteral("EUR")).toStdString(), "1 500 EUR");
    EXPECT_EQ(formatMontant(1500.5, QString()).toStdString(), "1 500,5 ");
}
