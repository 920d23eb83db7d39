/*
 * Checks the rules for product codes that need no database: normalising a reading, detecting its
 * type, validating it for a given type, the EAN-13 check digit, and building a CodeProduit from a
 * row. The static functions of CodeProduitService are run over tables of input and expected
 * result. Detection and validation both work on the normalised text, so the normalisation table
 * explains many results in the other two. Refusals are compared by their exact message.
 */
#include "catalogue/code_produit.h"
#include "catalogue/code_produit_exception.h"
#include "catalogue/code_produit_service.h"
#include "core/zelvan_exception.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

QString repete(QChar c, int n) {
    return QString(n, c);
}

struct CasNormalisation {
    QString code;
    // Without a type the strict key form is wanted; the type matters because QR content keeps its
    // case and inner spaces.
    std::optional<QString> type;
    QString attendu;
};

struct CasDetection {
    QString code;
    QString attendu;
};

struct CasValidation {
    QString code;
    QString type;
    QString erreur; // empty: accepted
};

} // namespace

TEST(CodeProduitRegles, Normalisation) {
    const QString qr = QStringLiteral("QR");
    // Take "]Q3 ab" without a type: the three-character reader identifier goes, then the space,
    // then the letters are raised, giving "AB". As QR, the identifier, the control characters and
    // the blanks at both ends still go, but "ab c" stays as it is. Spaces include the non-breaking
    // one, and a code made of an identifier alone ends up empty.
    const std::vector<CasNormalisation> cas{
        {QStringLiteral(" 4006 3813 33931 "), std::nullopt, QStringLiteral("4006381333931")},
        {QStringLiteral("]C101034531200000111"), std::nullopt, QStringLiteral("01034531200000111")},
        {QStringLiteral("]C1"), std::nullopt, QString()},
        {QStringLiteral("]d2]C1x"), std::nullopt, QStringLiteral("]C1X")}, // one identifier only
        {QStringLiteral("]Q3 ab"), std::nullopt, QStringLiteral("AB")},
        {QStringLiteral("]c1ab"), std::nullopt, QStringLiteral("]C1AB")}, // identifiers are case-sensitive
        {QStringLiteral("ab c"), std::nullopt, QStringLiteral("ABC")},
        {QStringLiteral("ab c"), qr, QStringLiteral("ab c")},
        {QStringLiteral("  ]Q3 Lien vers Café \n"), qr, QStringLiteral("Lien vers Café")},
        {QStringLiteral("\t12") + QChar(0x1D) + QStringLiteral("34\r\n"), std::nullopt,
         QStringLiteral("1234")},
        {QStringLiteral("12") + QChar(0x00A0) + QStringLiteral("34") + QChar(0x7F), std::nullopt,
         QStringLiteral("1234")},
        {QStringLiteral("a") + QChar(0x00) + QStringLiteral("b"), std::nullopt, QStringLiteral("AB")},
        {QStringLiteral("zsp-ab"), QStringLiteral("INTERNE"), QStringLiteral("ZSP-AB")},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(CodeProduitService::normaliserCode(c.code, c.type), c.attendu) << c.code.toStdString();
    }
}

TEST(CodeProduitRegles, DetectionDuType) {
    // Digits alone are typed by their count: 13, 12 and 8 have their own types, while 5 or 14
    // digits fall back to CODE39. Then come the limits: 43 characters still fit CODE39, 44 need
    // CODE128, and the row of 120 letters plus an underscore, 121 in all, becomes QR. An accented
    // letter leads to QR at any of these lengths, and an empty code to AUTRE.
    const std::vector<CasDetection> cas{
        {QString(), QStringLiteral("AUTRE")},
        {QStringLiteral("]C1"), QStringLiteral("AUTRE")},
        {QStringLiteral(" \t") + QChar(0x1D) + QStringLiteral(" \n"), QStringLiteral("AUTRE")},
        {QStringLiteral("zsp-0a1b"), QStringLiteral("INTERNE")},
        {QStringLiteral("ABC-0A1B"), QStringLiteral("CODE39")}, // a custom prefix is not recognised
        {QStringLiteral(" 4006 3813 33931 "), QStringLiteral("EAN13")},
        {QStringLiteral("4006381333932"), QStringLiteral("EAN13")}, // the key is not checked here
        {QStringLiteral("96385074"), QStringLiteral("EAN8")},
        {QStringLiteral("036000291452"), QStringLiteral("UPC_A")},
        {QStringLiteral("12345"), QStringLiteral("CODE39")},
        {QStringLiteral("03453120000011"), QStringLiteral("CODE39")},
        {repete(QLatin1Char('A'), 43), QStringLiteral("CODE39")},
        {repete(QLatin1Char('A'), 44), QStringLiteral("CODE128")},
        {QStringLiteral("a_b"), QStringLiteral("CODE128")},
        {repete(QLatin1Char('A'), 120) + QStringLiteral("_"), QStringLiteral("QR")},
        {QStringLiteral("café"), QStringLiteral("QR")},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(CodeProduitService::detecterTypeCode(c.code), c.attendu) << c.code.toStdString();
    }
}

TEST(CodeProduitRegles, ValidationParType) {
    const QString ean13 = QStringLiteral("Le code EAN-13 ou sa clé de contrôle est invalide.");
    const QString ean8 = QStringLiteral("Le code EAN-8 ou sa clé de contrôle est invalide.");
    const QString upc = QStringLiteral("Le code UPC-A ou sa clé de contrôle est invalide.");
    const QString c39 = QStringLiteral("Le code Code 39 est invalide.");
    const QString imprimables = QStringLiteral("Le code doit contenir de 1 à 120 caractères imprimables.");
    // Each limit appears from both sides, such as 120 and 121 characters for CODE128 or 512 and
    // 513 for QR. A code that is empty once normalised is refused even for AUTRE and QR. Type
    // names must match exactly, so "ean13" is not recognised. The inner space of "ABC-12 3" is no
    // obstacle because it is gone before the check.
    const std::vector<CasValidation> cas{
        {QStringLiteral("4006381333931"), QStringLiteral("EAN13"), {}},
        {QStringLiteral(" 4006 3813 33931 "), QStringLiteral("EAN13"), {}},
        {QStringLiteral("4006381333932"), QStringLiteral("EAN13"), ean13},
        {QStringLiteral("400638133393"), QStringLiteral("EAN13"), ean13},
        {QStringLiteral("4006381333931"), QStringLiteral("EAN8"), ean8},
        {QStringLiteral(" 96385074 "), QStringLiteral("EAN8"), {}},
        {QStringLiteral("96385075"), QStringLiteral("EAN8"), ean8},
        {QStringLiteral("036000291452"), QStringLiteral("UPC_A"), {}},
        {QStringLiteral("036000291453"), QStringLiteral("UPC_A"), upc},
        {QStringLiteral("ABC-12 3"), QStringLiteral("CODE39"), {}},
        {QStringLiteral("ab_1"), QStringLiteral("CODE39"), c39},
        {repete(QLatin1Char('A'), 43), QStringLiteral("CODE39"), {}},
        {repete(QLatin1Char('A'), 44), QStringLiteral("CODE39"), c39},
        {repete(QLatin1Char('a'), 120), QStringLiteral("CODE128"), {}},
        {repete(QLatin1Char('a'), 121), QStringLiteral("CODE128"), imprimables},
        {QStringLiteral("é"), QStringLiteral("CODE128"), imprimables},
        {QStringLiteral("ZSP-0123456789ABCDEF0123456789ABCDEF"), QStringLiteral("INTERNE"), {}},
        {QStringLiteral("ZSP-é"), QStringLiteral("INTERNE"), imprimables},
        {repete(QLatin1Char('q'), 512), QStringLiteral("QR"), {}},
        {repete(QLatin1Char('q'), 513), QStringLiteral("QR"),
         QStringLiteral("Le contenu QR ne peut pas dépasser 512 caractères.")},
        {repete(QChar(0x00E9), 120), QStringLiteral("AUTRE"), {}},
        {repete(QChar(0x00E9), 121), QStringLiteral("AUTRE"), QStringLiteral("Le code est trop long.")},
        {QStringLiteral("123"), QStringLiteral("EAN"), QStringLiteral("Type de code non reconnu.")},
        {QStringLiteral("123"), QStringLiteral("ean13"), QStringLiteral("Type de code non reconnu.")},
        {QStringLiteral(" \t") + QChar(0x1D), QStringLiteral("AUTRE"),
         QStringLiteral("Le code ne peut pas être vide.")},
        {QStringLiteral("]C1"), QStringLiteral("QR"), QStringLiteral("Le code ne peut pas être vide.")},
    };
    for (const auto& c : cas) {
        // The code is cut to 20 characters because some rows hold more than 500, which would drown
        // the failure message.
        const std::string nom = c.type.toStdString() + " " + c.code.left(20).toStdString();
        if (c.erreur.isEmpty()) {
            EXPECT_NO_THROW(CodeProduitService::validerCode(c.code, c.type)) << nom;
            continue;
        }
        try {
            CodeProduitService::validerCode(c.code, c.type);
            // Reached only when no exception was thrown. ADD_FAILURE records the error and lets
            // the loop go on, so one run shows all the wrong rows.
            ADD_FAILURE() << "accepted: " << nom;
        } catch (const CodeProduitException& e) {
            EXPECT_EQ(e.message(), c.erreur) << nom;
        }
    }
}

TEST(CodeProduitRegles, CleDeControleEan13) {
    // Weights alternate 1 and 3 from the left. For 400638133393 the odd places sum to 20 and the
    // even ones to 23, so 20 + 3 * 23 = 89, and 1 is missing to reach 90. For 172512310000 it is 7
    // + 3 * 15 = 52, which gives 8. A sum that is already a multiple of ten must give 0, not 10,
    // as the row of zeros shows.
    EXPECT_EQ(CodeProduitService::calculerCleEan13(QStringLiteral("400638133393")), 1);
    EXPECT_EQ(CodeProduitService::calculerCleEan13(QStringLiteral("172512310000")), 8);
    EXPECT_EQ(CodeProduitService::calculerCleEan13(QStringLiteral("000000000000")), 0);
    // Eleven digits, thirteen digits, a letter, and twelve Arabic-Indic digits. Unicode counts the
    // last ones as digits, so a test based on QChar::isDigit would let them in; only 0 to 9 may
    // pass.
    for (const auto& faux : {QStringLiteral("40063813339"), QStringLiteral("4006381333931"),
                             QStringLiteral("40063813339A"), QStringLiteral("٤٠٠٦٣٨١٣٣٣٩٣")}) {
        try {
            CodeProduitService::calculerCleEan13(faux);
            ADD_FAILURE() << faux.toStdString();
        } catch (const CodeProduitException& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Douze chiffres sont requis pour calculer une clé EAN-13."));
        }
    }

    EXPECT_TRUE(CodeProduitService::verifierCleEan13(QStringLiteral("4006381333931")));
    EXPECT_TRUE(CodeProduitService::verifierCleEan13(QStringLiteral("1725123100008")));
    // Unlike the calculation, the check answers false on malformed input and does not throw. It
    // does not normalise either: a leading space is enough to fail a valid code, so callers must
    // pass the normalised text.
    for (const auto& faux : {QStringLiteral("4006381333932"), QStringLiteral("400638133393A"),
                             QStringLiteral("96385074"), QStringLiteral(" 4006381333931"), QString()}) {
        EXPECT_FALSE(CodeProduitService::verifierCleEan13(faux)) << faux.toStdString();
    }
}

TEST(CodeProduitRecord, ReadsARowWithItsDefaults) {
    // The id arrives as a floating-point number and must still read as 7, while flags arrive as 0
    // or 1.
    const CodeProduit complet = CodeProduit::fromMap(
        {{QStringLiteral("id"), 7.0},
         {QStringLiteral("entrepriseId"), 1},
         {QStringLiteral("etablissementId"), 2},
         {QStringLiteral("produitId"), 3},
         {QStringLiteral("code"), QStringLiteral("ab c")},
         {QStringLiteral("codeNormalise"), QStringLiteral("ABC")},
         {QStringLiteral("typeCode"), QStringLiteral("QR")},
         {QStringLiteral("estPrincipal"), 1},
         {QStringLiteral("source"), QStringLiteral("INTERNE")},
         {QStringLiteral("actif"), 0},
         {QStringLiteral("dateCreation"), QStringLiteral("2026-03-01T10:00:00.000")},
         {QStringLiteral("dateModification"), QStringLiteral("pas une date")},
         {QStringLiteral("utilisateurCreationId"), 4},
         {QStringLiteral("dateDerniereUtilisation"), QStringLiteral("2026-03-02T11:00:00.000")},
         {QStringLiteral("nombreUtilisations"), 9}});
    EXPECT_EQ(complet.id, 7);
    EXPECT_EQ(complet.codeNormalise, QStringLiteral("ABC"));
    EXPECT_TRUE(complet.estPrincipal);
    EXPECT_FALSE(complet.actif);
    EXPECT_EQ(complet.dateCreation, QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    // A date that cannot be read does not reject the row; it becomes the start of 1970 in local
    // time.
    EXPECT_EQ(complet.dateModification, QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
    EXPECT_EQ(complet.utilisateurCreationId, 4);
    EXPECT_EQ(complet.nombreUtilisations, 9);

    // Only the three owner ids are given. Everything else has a default, and a row without an
    // actif value counts as active.
    const CodeProduit minimal = CodeProduit::fromMap({{QStringLiteral("entrepriseId"), 1},
                                                      {QStringLiteral("etablissementId"), 2},
                                                      {QStringLiteral("produitId"), 3}});
    EXPECT_FALSE(minimal.id);
    EXPECT_EQ(minimal.code, QString());
    EXPECT_EQ(minimal.typeCode, QStringLiteral("AUTRE"));
    EXPECT_EQ(minimal.source, QStringLiteral("MANUEL"));
    EXPECT_FALSE(minimal.estPrincipal);
    EXPECT_TRUE(minimal.actif);
    EXPECT_FALSE(minimal.dateDerniereUtilisation);
    EXPECT_EQ(minimal.nombreUtilisations, 0);

    EXPECT_THROW(
        CodeProduit::fromMap({{QStringLiteral("entrepriseId"), 1}, {QStringLiteral("etablissementId"), 2}}),
        ArgumentError);
    // An id stored as text is refused, not converted, even though "3" would parse as a number.
    EXPECT_THROW(CodeProduit::fromMap({{QStringLiteral("entrepriseId"), 1},
                                       {QStringLiteral("etablissementId"), 2},
                                       {QStringLiteral("produitId"), QStringLiteral("3")}}),
                 ArgumentError);
}
