#include "core/texte_decimal.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvan {
namespace {

// The one writer of quantities behind the pages' figures: the cases are where the former
// copies differed (whole values, -0, huge and non-finite values, trailing zeros).
TEST(TexteNombre, WritesWholeValuesAsIntegersAndOthersWithTheirDecimals) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double valeur;
        int decimales;
        bool zerosFinaux;
        const char* attendu;
    } cas[] = {
        {3, 2, true, "3"},
        {-3, 2, true, "-3"},
        {-0.0, 2, true, "0"},
        {1.5, 2, true, "1.50"},
        {1.5, 2, false, "1.5"},
        {0.25, 2, false, "0.25"},
        {12.125, 2, true, "12.13"},
        {2.999, 2, true, "3.00"},
        {2.999, 2, false, "3"},
        {-0.001, 2, false, "0"},
        {2.26, 1, true, "2.3"},
        {1e15, 2, true, "1000000000000000"},
        // Beyond a 64-bit integer: the fixed form, never an undefined cast.
        {1e19, 2, true, "10000000000000000000.00"},
        {inf, 2, true, "inf"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(texteNombre(c.valeur, c.decimales, c.zerosFinaux), QString::fromLatin1(c.attendu))
            << c.valeur << " " << c.decimales << " " << c.zerosFinaux;
    }
    EXPECT_EQ(texteNombre(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("nan"));
}

} // namespace
} // namespace zelvan
