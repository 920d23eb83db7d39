/*
 * Pins how amounts, quantities and percentages are written in French and in English, and how typed
 * numbers are read back. Each test sets the shared active language first, sends a table of values
 * through one dispatching helper and compares the exact text. The table of typed texts serves both
 * tests. Values written for a field are then read again and must come back unchanged.
 */
#include "core/langue_active.h"
#include "ui/forms/amount_field.h"
#include "ui/theme/display_formats.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {
// Every case of one language runs under that language, and French comes back afterwards.
class DisplayFormatsLangue : public ::testing::Test {
protected:
    void parler(const char* code) { LangueActive::notifier().setValue(QString::fromLatin1(code)); }
    // Placed in the destructor because it also runs when a fatal assertion leaves the test body
    // early, so the language never leaks into the next test.
    ~DisplayFormatsLangue() override { LangueActive::notifier().setValue(QStringLiteral("fr")); }
};

struct CasAffichage {
    enum Sorte { Montant, Quantite, Pourcentage } sorte;
    double valeur;
    const char* attendu;
};

QString ecrire(const CasAffichage& c) {
    switch (c.sorte) {
    case CasAffichage::Montant:
        return DisplayFormats::montant(c.valeur, QStringLiteral("FCFA"));
    case CasAffichage::Quantite:
        return DisplayFormats::quantite(c.valeur);
    case CasAffichage::Pourcentage:
        return DisplayFormats::pourcentage(c.valeur);
    }
    // Reached only with a value outside the enum; the empty text then differs from every expected
    // one and the case fails.
    return {};
}

// An empty optional means the text must be refused as a whole: "1.500,50" holds both marks, so it
// yields nothing rather than 1500.5 or 1.5.
struct CasSaisie {
    const char* texte;
    std::optional<double> valeur;
};

// Reading what a cashier types does not depend on the language: both marks are accepted.
const CasSaisie saisies[] = {
    {"12 000", 12000.0},
    {"12000", 12000.0},
    {" 12\u00a0000 ", 12000.0},
    {"2,5", 2.5},
    {"2.5", 2.5},
    {"1 500,50", 1500.5},
    {"0", 0.0},
    {"-3", -3.0},
    {"", std::nullopt},
    {"  ", std::nullopt},
    {"1,5,0", std::nullopt},
    {"1.500,50", std::nullopt},
    {"12a", std::nullopt},
    {"1e3", std::nullopt},
    {"--2", std::nullopt},
    {"2-", std::nullopt},
};
} // namespace

TEST_F(DisplayFormatsLangue, FrenchGroupsDropsTrailingZerosAndUsesTheComma) {
    parler("fr");
    // Amounts keep at most one decimal: 999.96 rounds to 1000.0, loses its zero and is grouped as
    // "1 000", while -0.01 rounds to zero and must lose its sign as well. Quantities keep two
    // decimals, as 0.25 shows. Percentages round to one, with -3.25 going away from zero to -3,3.
    const CasAffichage cas[] = {
        {CasAffichage::Montant, 120000, "120 000 FCFA"},
        {CasAffichage::Montant, 12000.0, "12 000 FCFA"},
        {CasAffichage::Montant, 0, "0 FCFA"},
        {CasAffichage::Montant, 2500.5, "2 500,5 FCFA"},
        {CasAffichage::Montant, 999.96, "1 000 FCFA"},
        {CasAffichage::Montant, -10000, "-10 000 FCFA"},
        {CasAffichage::Montant, -0.01, "0 FCFA"},
        {CasAffichage::Montant, 1234567, "1 234 567 FCFA"},
        {CasAffichage::Quantite, 24.0, "24"},
        {CasAffichage::Quantite, 2.5, "2,5"},
        {CasAffichage::Quantite, 0.25, "0,25"},
        {CasAffichage::Quantite, 1250, "1 250"},
        {CasAffichage::Quantite, 3.10, "3,1"},
        {CasAffichage::Pourcentage, 25.0, "25 %"},
        {CasAffichage::Pourcentage, 12.5, "12,5 %"},
        {CasAffichage::Pourcentage, -3.25, "-3,3 %"},
    };
    for (const CasAffichage& c : cas) {
        EXPECT_EQ(ecrire(c), QString::fromUtf8(c.attendu)) << c.valeur;
    }
    // With an empty currency, no space may trail the number.
    EXPECT_EQ(DisplayFormats::montant(1500, QString()), QStringLiteral("1 500"));
    EXPECT_EQ(DisplayFormats::saisie(12000), QStringLiteral("12 000"));
    for (const CasSaisie& c : saisies) {
        EXPECT_EQ(DisplayFormats::lireNombre(QString::fromUtf8(c.texte)), c.valeur) << c.texte;
        EXPECT_EQ(AmountField::lire(QString::fromUtf8(c.texte)), c.valeur) << c.texte;
    }
    // What a field shows reads back as the same value.
    for (const double v : {12000.0, 2.5, 0.25, 1234567.0}) {
        EXPECT_EQ(DisplayFormats::lireNombre(DisplayFormats::saisie(v)), v);
    }
}

TEST_F(DisplayFormatsLangue, EnglishGroupsDropsTrailingZerosAndUsesThePoint) {
    parler("en");
    // Thousands are still grouped with a space in English; what changes is the decimal mark and
    // the percent sign, which sticks to the number.
    const CasAffichage cas[] = {
        {CasAffichage::Montant, 120000, "120 000 FCFA"},
        {CasAffichage::Montant, 2500.5, "2 500.5 FCFA"},
        {CasAffichage::Montant, -10000, "-10 000 FCFA"},
        {CasAffichage::Quantite, 24.0, "24"},
        {CasAffichage::Quantite, 2.5, "2.5"},
        {CasAffichage::Quantite, 0.25, "0.25"},
        {CasAffichage::Quantite, 1250.5, "1 250.5"},
        {CasAffichage::Pourcentage, 25.0, "25%"},
        {CasAffichage::Pourcentage, 12.5, "12.5%"},
    };
    for (const CasAffichage& c : cas) {
        EXPECT_EQ(ecrire(c), QString::fromUtf8(c.attendu)) << c.valeur;
    }
    for (const CasSaisie& c : saisies) {
        EXPECT_EQ(DisplayFormats::lireNombre(QString::fromUtf8(c.texte)), c.valeur) << c.texte;
    }
    for (const double v : {12000.0, 2.5, 0.25, 1234567.0}) {
        EXPECT_EQ(DisplayFormats::lireNombre(DisplayFormats::saisie(v)), v);
    }
}
