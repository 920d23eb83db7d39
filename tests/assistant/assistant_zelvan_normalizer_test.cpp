/*
 * Checks the text normaliser from its full correction down to its building blocks: the literal
 * folds, the split into tokens, the edit distance, the test for two swapped neighbours and the
 * length limit. The full correction is compared with an external table of typing errors, the rest
 * with short cases written here. Everything but the static length limit goes through one shared
 * instance.
 */
#include "assistant/assistant_zelvan_normalizer.h"
#include "assistant/fautes_de_frappe.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

const AssistantZelvanNormalizer& normaliseurTest() {
    return AssistantZelvanNormalizer::instance();
}

} // namespace

TEST(AssistantZelvanNormalizer, TheTypingErrorsTableNormalisesAsWorkedOutByHand) {
    const auto rangs = test::lireFautesDeFrappe(QStringLiteral(ZELVAN_FAUTES_DE_FRAPPE));
    // The table is dereferenced just below, so a file that could not be read must end the test
    // here, with its path in the message.
    ASSERT_TRUE(rangs.has_value()) << ZELVAN_FAUTES_DE_FRAPPE;
    // A truncated table would otherwise pass after checking few rows or none.
    ASSERT_GE(rangs->size(), 30);
    for (const test::FauteDeFrappe& rang : *rangs) {
        SCOPED_TRACE("line " + std::to_string(rang.ligne) + ": " + rang.saisie.toStdString());
        // A row with a missing or extra separator would compare the wrong texts; the field count
        // points to the table rather than to the normaliser.
        EXPECT_EQ(rang.champs, 3);
        EXPECT_EQ(normaliseurTest().normalize(rang.saisie), rang.attendu) << rang.raison.toStdString();
    }
}

TEST(AssistantZelvanNormalizer, TheLiteralFoldKeepsTheWordsAsTyped) {
    struct Cas {
        const char* saisie;
        const char* attendu;
    };
    const Cas cas[] = {
        {"Comment créer des Produits ?", "comment creer des produits"}, // no alias, no correction
        {"prodiut", "prodiut"},
        {"Mot de passe", "motdepasse"},
        {"ÉTIQUETTES\tproduits\n", "etiquettes produits"},
        {"cœur", "coeur"},
        {"ægir", "gir"}, // a letter the table does not fold becomes a blank, trimmed here
        {"", ""},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(normaliseurTest().normalizeLiteral(QString::fromUtf8(c.saisie)),
                  QString::fromUtf8(c.attendu))
            << c.saisie;
    }
    // The procedures' lighter fold leaves the three terms apart.
    EXPECT_EQ(normaliseurTest().normalizeLiteralWithoutJoins(QStringLiteral("Mot de passe, hors ligne")),
              QStringLiteral("mot de passe hors ligne"));
}

TEST(AssistantZelvanNormalizer, NormalisingKeepsTheNumberAndOrderOfTokens) {
    const QString n =
        normaliseurTest().normalize(QStringLiteral("Je veux payer les fourniseurs, puis vette !"));
    // Seven words in, seven out: "payer" and "fourniseurs" are replaced in place by one word each,
    // and "vette" stays as typed.
    EXPECT_EQ(n, QStringLiteral("je veux paiement les fournisseur puis vette"));
    EXPECT_EQ(normaliseurTest().tokens(n),
              (QStringList{"je", "veux", "paiement", "les", "fournisseur", "puis", "vette"}));
    EXPECT_TRUE(normaliseurTest().tokens(QString()).isEmpty());
}

TEST(AssistantZelvanNormalizer, DistanceAndAdjacentSwap) {
    struct Cas {
        const char* a;
        const char* b;
        int distance;
        bool echange;
    };
    // A swap of neighbours costs 2 in this distance, as "prodiut" shows, hence the separate test
    // for it. That test accepts exactly one swap of adjacent letters: "badc" needs two, and in
    // "acb" / "bca" the exchanged letters are not neighbours.
    const Cas cas[] = {
        {"produit", "produit", 0, false},
        {"prodiut", "produit", 2, true},
        {"caise", "caisse", 1, false},
        {"kitten", "sitting", 3, false},
        {"", "abc", 3, false},
        {"abc", "", 3, false},
        {"ab", "ba", 2, true},
        {"abcd", "badc", 3, false},
        {"acb", "bca", 2, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(normaliseurTest().levenshtein(QString::fromLatin1(c.a), QString::fromLatin1(c.b)),
                  c.distance);
        EXPECT_EQ(
            normaliseurTest().isAdjacentTransposition(QString::fromLatin1(c.a), QString::fromLatin1(c.b)),
            c.echange);
    }
}

TEST(AssistantZelvanNormalizer, AQuestionIsCutAtFiveHundredCharacters) {
    // 504 characters: the cut at 500 keeps the 499 letters a and the b, so the last two read "ab".
    const QString longue = QString(499, QLatin1Char('a')) + QStringLiteral("bcdef");
    const QString bornee = AssistantZelvanNormalizer::bornerQuestion(longue);
    EXPECT_EQ(bornee.size(), 500);
    EXPECT_EQ(bornee.right(2), QStringLiteral("ab"));
    EXPECT_EQ(AssistantZelvanNormalizer::bornerQuestion(QStringLiteral("court")), QStringLiteral("court"));
}
