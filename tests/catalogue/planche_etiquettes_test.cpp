/*
 * Checks how a label sheet or roll is planned from a configuration and a list of product lines. A
 * configuration and lines go into calculer, which hands back one plan holding the grid, page
 * count, blank positions, roll length, errors and warnings, and the tables compare those fields
 * with figures worked out by hand. An error makes the plan invalid, while a warning leaves it
 * valid. The remaining tests cover which codes are printed as QR, how quantities become single
 * labels, and how a configuration is copied with changes.
 */
#include "catalogue/planche_etiquettes_service.h"
#include "etiquettes_fixture.h"

#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// The last digit, 1, is a correct EAN-13 check digit: the weighted sum of the first twelve is 89,
// and 89 + 1 is a multiple of ten.
const QString ean = QStringLiteral("4006381333931");

// The tests share one instance through a const reference, so they can call nothing on it that is
// not const.
const PlancheEtiquettesService& service() {
    return PlancheEtiquettesService::instance();
}

// Gives one line of quantity n, not n lines. copies(0) is therefore a list holding an empty line,
// which is a different input from an empty list and draws one more error.
QList<LigneEtiquetteProduit> copies(int n) {
    return {ligneEtiquette(ean, QStringLiteral("EAN13"), n)};
}

// These sentences are compared character for character, typographic apostrophes and × signs
// included, so rewording one in the service means changing it here too.
const QString aucune = QStringLiteral("Aucune étiquette n’a été sélectionnée.");
const QString quantite = QStringLiteral("La quantité de chaque étiquette doit être supérieure à zéro.");
const QString dimensions = QStringLiteral("Les dimensions de l’étiquette sont invalides.");
const QString tropLarge58 =
    QStringLiteral("Le format 50 × 30 mm est trop large pour un support thermique de 58 mm.");
const QString plusDe100 = QStringLiteral("Plus de 100 pages seront nécessaires.");
const QString plusDe1000 = QStringLiteral("Plus de 1 000 étiquettes sont demandées.");
const QString masquees =
    QStringLiteral("Certaines informations secondaires seront masquées sur le format 30 × 20 mm.");
const QString cinqMetres = QStringLiteral("La longueur thermique approximative dépasse 5 mètres.");
const QString inutilises =
    QStringLiteral("La position de départ laisse de nombreux emplacements inutilisés.");

} // namespace

TEST(PlancheEtiquettes, CapacityOfEverySizeOnEveryMedium) {
    // a4 holds the page capacity for one, two and three columns, in the order of formats below.
    // tientSur58 says whether the label fits the narrow roll.
    struct Cas {
        const char* taille;
        int lignes;
        int a4[3];
        bool tientSur58;
    };
    // The row counts agree with a 297 mm page, 5 mm margins at top and bottom and 2 mm between
    // labels: a 30 mm label gives (297 - 10 + 2) / 32 = 9 rows, a 40 mm one 289 / 42 = 6. On the
    // 58 mm roll, 40 mm plus two margins makes 50 and fits, while 50 mm makes 60 and does not.
    const Cas cas[] = {
        {"30x20", 13, {13, 26, 39}, true}, {"40x25", 10, {10, 20, 30}, true},
        {"40x30", 9, {9, 18, 27}, true},   {"50x30", 9, {9, 18, 27}, false},
        {"50x40", 6, {6, 12, 18}, false},  {"60x40", 6, {6, 12, 18}, false},
    };
    const char* formats[] = {"A4_1", "A4_2", "A4_3"};
    for (const Cas& c : cas) {
        // f picks both the format and its expected capacity, so formats and a4 must keep the same
        // order.
        for (int f = 0; f < 3; ++f) {
            const PlancheEtiquettesApercu p = service().calculer(
                configurationEtiquettes(QString::fromLatin1(formats[f]), c.taille), copies(1));
            SCOPED_TRACE(std::string(c.taille) + " " + formats[f]);
            EXPECT_TRUE(p.valide);
            EXPECT_TRUE(p.estPlancheA4);
            EXPECT_EQ(p.largeurSupportMm, 210);
            EXPECT_EQ(p.lignes, c.lignes);
            EXPECT_EQ(p.capaciteParPage, c.a4[f]);
            // Columns follow from the other two figures: 27 labels in 9 rows make 3 columns.
            EXPECT_EQ(p.colonnes, c.a4[f] / c.lignes);
        }
        // A roll has no fixed page height. Its single column grows with the request, so three
        // copies give three rows, a capacity of three and one page.
        for (const int largeur : {58, 80}) {
            const QString format = QStringLiteral("THERMIQUE_%1").arg(largeur);
            const PlancheEtiquettesApercu p =
                service().calculer(configurationEtiquettes(format, c.taille), copies(3));
            SCOPED_TRACE(std::string(c.taille) + " " + format.toStdString());
            EXPECT_TRUE(p.estThermique);
            EXPECT_FALSE(p.estPlancheA4);
            EXPECT_EQ(p.largeurSupportMm, largeur);
            // A label too wide for the roll makes the plan invalid, yet the grid below is still
            // filled in and checked.
            EXPECT_EQ(p.valide, largeur == 80 || c.tientSur58);
            EXPECT_EQ(p.colonnes, 1);
            EXPECT_EQ(p.lignes, 3);
            EXPECT_EQ(p.capaciteParPage, 3);
            EXPECT_EQ(p.nombrePages, 1);
        }
    }
}

TEST(PlancheEtiquettes, LayoutFieldsErrorsAndWarnings) {
    // One row of the table: the input, then the expected plan. The rows are filled by position, so
    // a field added or moved here shifts the meaning of the values that follow.
    struct Cas {
        const char* nom;
        ConfigurationEtiquetteProduit configuration;
        QList<LigneEtiquetteProduit> lignes;
        // videsAvant counts the positions skipped before the first label and videsApres those left
        // on the last page. Starting at 5 with 25 labels on a 27-label sheet uses 4 + 25 = 29
        // positions, hence 2 pages and 54 - 29 = 25 left over.
        int etiquettes, colonnes, lignesPage, capacite, pages, videsAvant, videsApres;
        // Millimetres of roll, and 0 for a sheet: the label heights, 2 mm between neighbours and
        // 10 mm of margins. Three 20 mm labels take 60 + 4 + 10 = 74, and two hundred of 25 mm
        // take 5000 + 398 + 10 = 5408, past the 5 metre warning.
        double longueur;
        // Compared as whole lists, so the order of the messages counts as well: the missing
        // selection comes before a bad quantity or a bad size.
        QStringList erreurs;
        QStringList avertissements;
    };
    // A zero line beside a good one is still an error, but the good line is laid out: 2 labels,
    // one page, 25 positions left.
    const QList<LigneEtiquetteProduit> zeroEtDeux{ligneEtiquette(ean, "EAN13", 0),
                                                  ligneEtiquette(ean, "EAN13", 2)};
    // With an error the fields keep what can still be computed. A start past the sheet, 11 on 10,
    // reports 10 skipped positions but no page, and an unknown size has no grid yet keeps 2
    // skipped positions for a start at 3. 1001 labels at 6 a page need 167 pages and leave 1
    // position empty. Several 30 × 20 rows switch the shop name off so that the warning about
    // hidden details does not mix with what they test.
    const Cas cas[] = {
        {"aucune ligne", configurationEtiquettes("A4_3", "50x30"), {}, 0, 3, 9, 27, 0, 0, 0, 0, {aucune}, {}},
        {"seulement une quantité nulle",
         configurationEtiquettes("A4_3", "50x30"),
         copies(0),
         0,
         3,
         9,
         27,
         0,
         0,
         0,
         0,
         {aucune, quantite},
         {}},
        {"quantité nulle parmi d’autres",
         configurationEtiquettes("A4_3", "50x30"),
         zeroEtDeux,
         2,
         3,
         9,
         27,
         1,
         0,
         25,
         0,
         {quantite},
         {}},
        {"une planche pleine",
         configurationEtiquettes("A4_3", "50x30"),
         copies(27),
         27,
         3,
         9,
         27,
         1,
         0,
         0,
         0,
         {},
         {}},
        {"une de plus",
         configurationEtiquettes("A4_3", "50x30"),
         copies(28),
         28,
         3,
         9,
         27,
         2,
         0,
         26,
         0,
         {},
         {}},
        {"départ 5 pour 25",
         configurationEtiquettes("A4_3", "50x30", 5),
         copies(25),
         25,
         3,
         9,
         27,
         2,
         4,
         25,
         0,
         {},
         {}},
        {"départ 20 sur 26",
         configurationEtiquettes("A4_2", "30x20", 20).copyWith({.afficherCommerce = false}),
         copies(1),
         1,
         2,
         13,
         26,
         1,
         19,
         6,
         0,
         {},
         {inutilises}},
        {"départ au-delà de la planche",
         configurationEtiquettes("A4_1", "40x25", 11),
         copies(1),
         1,
         1,
         10,
         10,
         0,
         10,
         0,
         0,
         {QStringLiteral("La position de départ doit être comprise entre 1 et 10.")},
         {inutilises}},
        {"départ 0",
         configurationEtiquettes("A4_1", "40x25", 0),
         copies(1),
         1,
         1,
         10,
         10,
         0,
         0,
         0,
         0,
         {QStringLiteral("La position de départ doit être comprise entre 1 et 10.")},
         {}},
        {"trop large pour 58",
         configurationEtiquettes("THERMIQUE_58", "50x30"),
         copies(2),
         2,
         1,
         2,
         2,
         1,
         0,
         0,
         2 * 30 + 10 + 2,
         {tropLarge58},
         {}},
        {"rouleau de 80, départ ignoré",
         configurationEtiquettes("THERMIQUE_80", "30x20", 7).copyWith({.afficherCommerce = false}),
         copies(3),
         3,
         1,
         3,
         3,
         1,
         0,
         0,
         74,
         {},
         {}},
        {"1001 étiquettes sur 167 pages",
         configurationEtiquettes("A4_1", "50x40"),
         copies(1001),
         1001,
         1,
         6,
         6,
         167,
         0,
         1,
         0,
         {},
         {plusDe100, plusDe1000}},
        {"rouleau de plus de 5 m",
         configurationEtiquettes("THERMIQUE_80", "40x25"),
         copies(200),
         200,
         1,
         200,
         200,
         1,
         0,
         0,
         5408,
         {},
         {cinqMetres}},
        {"30 × 20 sans secondaire",
         configurationEtiquettes("A4_3", "30x20").copyWith({.afficherCommerce = false}),
         copies(1),
         1,
         3,
         13,
         39,
         1,
         0,
         38,
         0,
         {},
         {}},
        {"30 × 20 avec la date",
         configurationEtiquettes("A4_3", "30x20").copyWith({.afficherCommerce = false, .afficherDate = true}),
         copies(1),
         1,
         3,
         13,
         39,
         1,
         0,
         38,
         0,
         {},
         {masquees}},
        {"taille inconnue",
         configurationEtiquettes("A4_3", "45x45", 3),
         copies(4),
         4,
         0,
         0,
         0,
         0,
         2,
         0,
         0,
         {dimensions},
         {}},
        {"tout à la fois",
         configurationEtiquettes("A4_1", "99x99", 1),
         {},
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         {aucune, dimensions},
         {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const PlancheEtiquettesApercu p = service().calculer(c.configuration, c.lignes);
        EXPECT_EQ(p.nombreEtiquettes, c.etiquettes);
        // The expanded list must agree with the announced count, even when the plan is invalid.
        EXPECT_EQ(p.etiquettes.size(), c.etiquettes);
        EXPECT_EQ(p.colonnes, c.colonnes);
        EXPECT_EQ(p.lignes, c.lignesPage);
        EXPECT_EQ(p.capaciteParPage, c.capacite);
        EXPECT_EQ(p.nombrePages, c.pages);
        EXPECT_EQ(p.videsAvant, c.videsAvant);
        EXPECT_EQ(p.videsApres, c.videsApres);
        EXPECT_DOUBLE_EQ(p.longueurThermiqueMm, c.longueur);
        // The start is reported as configured, even when it is out of range (0 or 11) or ignored
        // on a roll (7).
        EXPECT_EQ(p.positionDepart, c.configuration.positionDepart());
        EXPECT_EQ(p.erreurs, c.erreurs);
        EXPECT_EQ(p.avertissements, c.avertissements);
        // Validity depends on errors alone: the rows that expect warnings and no error must be
        // valid.
        EXPECT_EQ(p.valide, c.erreurs.isEmpty());
    }
}

// Which codes a label prints as a QR code in place of their Code 128, and the plan's warning
// once for any of them: the plan stays valid.
TEST(PlancheEtiquettes, ACodeACode128CannotCarryIsAnnouncedAsPrintedInQr) {
    struct Cas {
        const char* code;
        const char* type;
        bool enQr;
    };
    // An accented letter moves a Code 128 or AUTRE code to QR, in either case, while spaces do
    // not. The same text already typed QR is not reported, since nothing is replaced.
    const Cas cas[] = {
        {"CAFÉ-01", "AUTRE", true},        {"café", "AUTRE", true},        {"CAFE-01", "AUTRE", false},
        {"ÉPI", "CODE128", true},          {"ZSP-7F3A", "INTERNE", false}, {"CAFÉ-01", "QR", false},
        {"4006381333931", "EAN13", false}, {" A B ", "AUTRE", false},
    };
    // The codes are read as UTF-8 because É takes two bytes there; read as Latin-1 it would become
    // two other characters.
    for (const Cas& c : cas) {
        EXPECT_EQ(
            PlancheEtiquettesService::codeImprimeEnQr(QString::fromUtf8(c.code), QString::fromLatin1(c.type)),
            c.enQr)
            << c.code << " " << c.type;
    }
    const auto a4 = configurationEtiquettes(QStringLiteral("A4_3"), QStringLiteral("50x30"));
    // Two lines, three labels in all, need the replacement, and the warning must still appear a
    // single time.
    const PlancheEtiquettesApercu plan = service().calculer(
        a4, {ligneEtiquette(ean, "EAN13", 1), ligneEtiquette(QStringLiteral("CAFÉ-01"), "AUTRE", 2),
             ligneEtiquette(QStringLiteral("THÉ"), "AUTRE", 1)});
    EXPECT_TRUE(plan.valide);
    EXPECT_EQ(plan.avertissements, QStringList{PlancheEtiquettesService::messageCodeImprimeEnQr()});
    EXPECT_EQ(PlancheEtiquettesService::messageCodeImprimeEnQr(),
              QStringLiteral(
                  "Code imprimé en QR : il contient des caractères qu’un code-barres 128 ne porte pas."));
    // The same sheet with a plain code gives no warning, so the one above comes from the accents
    // and not from the format.
    EXPECT_TRUE(service()
                    .calculer(a4, {ligneEtiquette(QStringLiteral("CAFE-01"), "AUTRE", 1)})
                    .avertissements.isEmpty());
}

// Quantities 2, -1 and 3 give 2 + 0 + 3 = 5 labels: a negative quantity adds nothing and does not
// take labels from its neighbours.
TEST(PlancheEtiquettes, ExpansionRepeatsTheSameLineInOrder) {
    const QList<LigneEtiquetteProduit> lignes{ligneEtiquette(ean, "EAN13", 2, QStringLiteral("A")),
                                              ligneEtiquette(ean, "EAN13", -1, QStringLiteral("B")),
                                              ligneEtiquette(ean, "EAN13", 3, QStringLiteral("C"))};
    const QList<EtiquetteAImprimer> e = service().expander(lignes);
    // Stops the test here on a wrong size, because the checks below index up to e[4].
    ASSERT_EQ(e.size(), 5);
    QStringList noms;
    for (const EtiquetteAImprimer& x : e) {
        noms << x->produit.nom;
    }
    EXPECT_EQ(noms, (QStringList{"A", "A", "C", "C", "C"}));
    // Copies of a line point at one shared object. Different lines keep distinct objects, even
    // though A and C carry the same code.
    EXPECT_EQ(e[0].get(), e[1].get());
    EXPECT_EQ(e[2].get(), e[4].get());
    EXPECT_NE(e[1].get(), e[2].get());
}

TEST(ConfigurationEtiquette, CopyWithChangesOnlyWhatItNames) {
    // A default configuration is a usable one: three columns of 50 × 30 with the shop, the name
    // and the price shown.
    const ConfigurationEtiquetteProduit depart;
    EXPECT_EQ(depart.format(), QStringLiteral("A4_3"));
    EXPECT_EQ(depart.taille(), QStringLiteral("50x30"));
    EXPECT_TRUE(depart.afficherCommerce() && depart.afficherNomProduit() && depart.afficherPrix());
    EXPECT_FALSE(depart.afficherCategorie() || depart.afficherUnite() || depart.afficherDate());
    // Fields left out of the braces mean "keep the current value", so naming afficherPrix as false
    // differs from not naming it. Designated fields must follow their declaration order.
    const ConfigurationEtiquetteProduit c =
        depart.copyWith({.format = "THERMIQUE_80", .afficherPrix = false});
    EXPECT_EQ(c.format(), QStringLiteral("THERMIQUE_80"));
    EXPECT_FALSE(c.afficherPrix());
    EXPECT_EQ(c.taille(), depart.taille());
    EXPECT_TRUE(c.afficherCommerce());
    EXPECT_EQ(c.positionDepart(), 1);
    // copyWith returns a new configuration and leaves the one it was called on unchanged.
    EXPECT_EQ(depart.format(), QStringLiteral("A4_3"));
    // The roll lengths and row counts in the tables above rest on these three values; changing one
    // means working those figures out again.
    EXPECT_DOUBLE_EQ(ConfigurationEtiquetteProduit::margeHorizontaleMm, 5.0);
    EXPECT_DOUBLE_EQ(ConfigurationEtiquetteProduit::margeVerticaleMm, 5.0);
    EXPECT_DOUBLE_EQ(ConfigurationEtiquetteProduit::espacementMm, 2.0);
}
