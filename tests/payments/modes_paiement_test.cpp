/*
 * Checks how ModesPaiement turns typed payment modes into codes, and codes back into labels. The
 * first test runs a table of inputs through normaliser, then sends the codes of tous() through
 * libelle and back, which ties the two functions together. The second covers the French labels and
 * the two languages of libellePage. The last fixes the order of tous() and the answers of the
 * cash, till and credit tests. The cases share no state, so they can run in any order.
 */
#include "payments/modes_paiement.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// saisie is optional so that the table can hold an absent value beside a null string and a blank
// one; the first three cases expect an empty code for all three.
struct CasNormalisation {
    std::optional<QString> saisie;
    QString attendu;
};

} // namespace

TEST(ModesPaiement, NormaliserMapsEveryAcceptedFormAndNothingElse) {
    // Recognised forms ignore case and outer blanks, so " momo " gives MTN_MOBILE_MONEY.
    // Unrecognised text is not rejected: it comes back in upper case with its inner characters
    // kept, as "carte  bancaire" does with both spaces. A caller therefore can't take a non-empty
    // result as proof of a known code.
    const QList<CasNormalisation> cas{
        {std::nullopt, QString()},
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral(" momo "), QStringLiteral("MTN_MOBILE_MONEY")},
        {QStringLiteral("mtn momo"), QStringLiteral("MTN_MOBILE_MONEY")},
        {QStringLiteral("MTN mobile money"), QStringLiteral("MTN_MOBILE_MONEY")},
        {QStringLiteral("Orange Money"), QStringLiteral("ORANGE_MONEY")},
        {QStringLiteral("orangemoney"), QStringLiteral("ORANGE_MONEY")},
        {QStringLiteral("Espèces"), QStringLiteral("ESPECES")},
        {QStringLiteral("espèce"), QStringLiteral("ESPECES")},
        {QStringLiteral("espece"), QStringLiteral("ESPECES")},
        {QStringLiteral("cash"), QStringLiteral("ESPECES")},
        {QStringLiteral("carte"), QStringLiteral("CARTE_BANCAIRE")},
        {QStringLiteral("Carte bancaire"), QStringLiteral("CARTE_BANCAIRE")},
        {QStringLiteral("virement"), QStringLiteral("VIREMENT_BANCAIRE")},
        {QStringLiteral("Virement bancaire"), QStringLiteral("VIREMENT_BANCAIRE")},
        {QStringLiteral("Chèque"), QStringLiteral("CHEQUE")},
        {QStringLiteral("cheque"), QStringLiteral("CHEQUE")},
        {QStringLiteral("à crédit"), QStringLiteral("CREDIT")},
        {QStringLiteral("a credit"), QStringLiteral("CREDIT")},
        {QStringLiteral("crédit fournisseur"), QStringLiteral("CREDIT")},
        {QStringLiteral("credit fournisseur"), QStringLiteral("CREDIT")},
        {QStringLiteral("credit"), QStringLiteral("CREDIT")},
        {QStringLiteral("paiement mixte"), QStringLiteral("MIXTE")},
        {QStringLiteral("mixte"), QStringLiteral("MIXTE")},
        // The label of the code reads back as the code.
        {QStringLiteral("Crédit"), QStringLiteral("CREDIT")},
        // No folding: a plural, an underscore, a hyphen or a doubled space give no code.
        {QStringLiteral("Mobile Money"), QStringLiteral("MOBILE MONEY")},
        {QStringLiteral("mtn_momo"), QStringLiteral("MTN_MOMO")},
        {QStringLiteral("orange-money"), QStringLiteral("ORANGE-MONEY")},
        {QStringLiteral("carte  bancaire"), QStringLiteral("CARTE  BANCAIRE")},
        {QStringLiteral("cheques"), QStringLiteral("CHEQUES")},
    };
    for (const auto& c : cas) {
        // An absent input has no text to show, so the trace prints a marker for it.
        SCOPED_TRACE(c.saisie.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(ModesPaiement::normaliser(c.saisie), c.attendu);
    }
    // Every code maps to itself, and so does its label.
    for (const auto& code : ModesPaiement::tous()) {
        EXPECT_EQ(ModesPaiement::normaliser(code), code);
        // A label has to be one of the accepted forms. Changing a label without teaching
        // normaliser the new text breaks this round trip.
        EXPECT_EQ(ModesPaiement::normaliser(ModesPaiement::libelle(code)), code) << code.toStdString();
    }
}

TEST(ModesPaiement, LabelsInFrenchAndOnBilingualPages) {
    // libelle takes free forms as well as codes: "cash" comes back as "Espèces". Blank input gets
    // the fallback text.
    const QList<std::pair<QString, QString>> francais{
        {QStringLiteral("Cheque"), QStringLiteral("Chèque")},
        {QStringLiteral("mixte"), QStringLiteral("Paiement mixte")},
        {QStringLiteral("cash"), QStringLiteral("Espèces")},
        {QStringLiteral("Crédit"), QStringLiteral("Crédit")},               // no code: the input itself
        {QStringLiteral(" Mobile Money "), QStringLiteral("Mobile Money")}, // trimmed, case kept
        {QString(), QStringLiteral("Non renseigné")},
        {QStringLiteral("   "), QStringLiteral("Non renseigné")},
    };
    for (const auto& [saisie, attendu] : francais)
        EXPECT_EQ(ModesPaiement::libelle(saisie), attendu) << saisie.toStdString();

    // The flag picks the language: false gives English, true gives French. The input is again a
    // free form, here "Virement".
    EXPECT_EQ(ModesPaiement::libellePage(QStringLiteral("Virement"), false), QStringLiteral("Bank transfer"));
    EXPECT_EQ(ModesPaiement::libellePage(QStringLiteral("Virement"), true),
              QStringLiteral("Virement bancaire"));
    EXPECT_EQ(ModesPaiement::libellePage(QStringLiteral("MIXTE"), false), QStringLiteral("Split payment"));
    // Outside the codes: unchanged, blanks included, and no fallback text.
    EXPECT_EQ(ModesPaiement::libellePage(QStringLiteral(" Troc "), false), QStringLiteral(" Troc "));
    EXPECT_EQ(ModesPaiement::libellePage(QString(), true), QString());
}

TEST(ModesPaiement, OrderedListAndTheThreeTests) {
    // List equality compares position by position, so moving a code fails here as much as removing
    // one.
    EXPECT_EQ(ModesPaiement::tous(),
              (QStringList{"ESPECES", "ORANGE_MONEY", "MTN_MOBILE_MONEY", "CARTE_BANCAIRE",
                           "VIREMENT_BANCAIRE", "CHEQUE", "CREDIT", "MIXTE"}));

    for (const auto& especes :
         {QStringLiteral("ESPECES"), QStringLiteral("espèce"), QStringLiteral("Cash")}) {
        EXPECT_TRUE(ModesPaiement::estEspeces(especes)) << especes.toStdString();
        EXPECT_TRUE(ModesPaiement::alimenteCaissePhysique(especes)) << especes.toStdString();
    }
    for (const auto& code : ModesPaiement::tous()) {
        // Cash was checked above and is the one code that feeds the physical till; the remaining
        // codes must all answer false. Among them only CREDIT may count as credit.
        if (code == ModesPaiement::especes)
            continue;
        EXPECT_FALSE(ModesPaiement::alimenteCaissePhysique(code)) << code.toStdString();
        EXPECT_EQ(ModesPaiement::estCredit(code), code == ModesPaiement::credit) << code.toStdString();
    }
    EXPECT_TRUE(ModesPaiement::estCredit(QStringLiteral("à crédit")));
    EXPECT_TRUE(ModesPaiement::estCredit(QStringLiteral("Crédit")));
}
