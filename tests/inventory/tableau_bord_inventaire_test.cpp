// The counting page's rules apart from its widgets: the quantities' text, the live dashboard
// and its filters, the candidates of the product picker.

#include "inventory/candidats_selection_produit.h"
#include "inventory/tableau_bord_inventaire.h"

#include <gtest/gtest.h>

namespace zelvan::test {

namespace {

using F = FiltreInventaireTempsReel;

DetailInventaire ligne(qint64 produitId, double theorique, std::optional<double> physique) {
    DetailInventaire d;
    d.inventaireId = 1;
    d.produitId = produitId;
    d.produitNom = QStringLiteral("P%1").arg(produitId);
    d.stockTheorique = theorique;
    d.stockPhysique = physique;
    return d;
}

// Seven lines: two matching (one within the tolerance), two surpluses, one shortage, two
// not counted; product 6 has no cost.
QList<DetailInventaire> lignesFixture() {
    return {ligne(1, 10, 10), ligne(2, 10, 10.0000005),  ligne(3, 10, 12.5),       ligne(6, 1, 3),
            ligne(4, 10, 8),  ligne(5, 4, std::nullopt), ligne(7, 2, std::nullopt)};
}

const QHash<qint64, double> couts{{1, 100}, {2, 100}, {3, 200}, {4, 250}, {5, 50}, {7, 10}};

} // namespace

TEST(FormatQuantiteInventaire, UneQuantiteSEcritSansZeroInutile) {
    const QList<std::pair<double, const char*>> cas{
        {12, "12"},        {2.5, "2,5"},     {1.2345, "1,235"}, {-0.5, "-0,5"}, {1e6, "1000000"},
        {2.1234, "2,123"}, {7.0000004, "7"}, {0, "0"},          {12.5, "12,5"}, {-3, "-3"}};
    for (const auto& [valeur, texte] : cas)
        EXPECT_EQ(formaterQuantiteInventaire(valeur), QString::fromUtf8(texte)) << valeur;
    for (const auto& [valeur, texte] : {std::pair{1234567.6, "1 234 568"}, std::pair{-1500.0, "-1 500"},
                                        std::pair{999.0, "999"}, std::pair{0.4, "0"}})
        EXPECT_EQ(formaterMontantInventaire(valeur), QString::fromUtf8(texte)) << valeur;
}

TEST(TableauBordInventaire, LesChiffresEtLesFiltresSurUneSeulePasse) {
    const QList<DetailInventaire> lignes = lignesFixture();
    const TableauBordInventaire t = TableauBordInventaireService::calculer(couts, true, lignes, {5, 4, 1, 2});
    EXPECT_EQ(t.totalLignes, 7);
    EXPECT_EQ(t.lignesComptees, 5);
    EXPECT_EQ(t.lignesNonComptees, 2);
    EXPECT_EQ(t.conformes, 2);
    EXPECT_EQ(t.excedents, 2);
    EXPECT_EQ(t.manquants, 1);
    EXPECT_EQ(t.ecarts, 3);
    EXPECT_EQ(t.scans.nombreCodesInconnus, 1);
    EXPECT_DOUBLE_EQ(t.totalTheorique, 47);
    EXPECT_DOUBLE_EQ(t.totalPhysique, 10 + 10.0000005 + 12.5 + 3 + 8);
    // Product 6 is missing from the costs: it counts, for 0.
    EXPECT_DOUBLE_EQ(t.valeurExcedents, 500);
    EXPECT_DOUBLE_EQ(t.valeurManquants, 500);
    EXPECT_DOUBLE_EQ(t.valeurNette, 0);
    EXPECT_NEAR(t.progression, 500.0 / 7, 1e-9);

    // Each chip's count is the number of lines its filter alone keeps.
    for (F f : {F::tous, F::comptes, F::nonComptes, F::ecarts, F::conformes, F::excedents, F::manquants}) {
        qint64 gardees = 0;
        for (const DetailInventaire& l : lignes)
            gardees += garde(f, l) ? 1 : 0;
        EXPECT_EQ(t.nombre(f), gardees) << static_cast<int>(f);
    }
    EXPECT_EQ(t.nombre(F::excedents), 2);
    EXPECT_EQ(t.nombre(F::nonComptes), 2);

    const TableauBordInventaire cache = TableauBordInventaireService::calculer(couts, false, lignes);
    EXPECT_FALSE(cache.valeursVisibles);
    EXPECT_DOUBLE_EQ(cache.valeurExcedents, 0);
    EXPECT_DOUBLE_EQ(cache.valeurManquants, 0);
    EXPECT_EQ(cache.excedents, 2);

    const TableauBordInventaire vide = TableauBordInventaireService::calculer(couts, true, {});
    EXPECT_EQ(vide.totalLignes, 0);
    EXPECT_DOUBLE_EQ(vide.progression, 0);
    EXPECT_DOUBLE_EQ(vide.progressionBornee(), 0);
}

// A scan changes one line: the figures carried from the previous ones must be those of a
// full pass over the changed lines, whichever status the line leaves and enters.
TEST(TableauBordInventaire, UneLigneChangeeDonneLesChiffresDUnePasseComplete) {
    struct Cas {
        const char* nom;
        qsizetype rang;                        // -1: a line added at the end
        std::optional<DetailInventaire> apres; // none: the line removed
    };
    const QList<Cas> cas{
        {"non compté vers conforme", 5, ligne(5, 4, 4)},
        {"non compté vers excédent", 6, ligne(7, 2, 3)},
        {"manquant vers conforme", 4, ligne(4, 10, 10)},
        {"conforme vers manquant", 0, ligne(1, 10, 9.5)},
        {"excédent vers non compté", 2, ligne(3, 10, std::nullopt)},
        {"ligne ajoutée comptée", -1, ligne(8, 0, 1)},
        {"ligne retirée", 3, std::nullopt},
    };
    for (const bool valeurs : {true, false}) {
        for (const Cas& c : cas) {
            QList<DetailInventaire> lignes = lignesFixture();
            TableauBordInventaire t = TableauBordInventaireService::calculer(couts, valeurs, lignes);
            std::optional<DetailInventaire> avant;
            if (c.rang < 0) {
                lignes << *c.apres;
            } else {
                avant = lignes.at(c.rang);
                if (c.apres)
                    lignes[c.rang] = *c.apres;
                else
                    lignes.removeAt(c.rang);
            }
            TableauBordInventaireService::remplacerLigne(t, couts, avant, c.apres);
            const TableauBordInventaire attendu =
                TableauBordInventaireService::calculer(couts, valeurs, lignes);
            SCOPED_TRACE(std::string(c.nom) + (valeurs ? " avec valeurs" : " sans valeurs"));
            for (F f :
                 {F::tous, F::comptes, F::nonComptes, F::ecarts, F::conformes, F::excedents, F::manquants})
                EXPECT_EQ(t.nombre(f), attendu.nombre(f)) << static_cast<int>(f);
            EXPECT_NEAR(t.totalTheorique, attendu.totalTheorique, 1e-9);
            EXPECT_NEAR(t.totalPhysique, attendu.totalPhysique, 1e-9);
            EXPECT_NEAR(t.valeurExcedents, attendu.valeurExcedents, 1e-9);
            EXPECT_NEAR(t.valeurManquants, attendu.valeurManquants, 1e-9);
            EXPECT_NEAR(t.valeurNette, attendu.valeurNette, 1e-9);
            EXPECT_NEAR(t.progression, attendu.progression, 1e-9);
        }
    }
}

TEST(CandidatsSelectionProduit, LesProduitsDuBrouillonEtLesInactifsSontExclus) {
    const auto produit = [](qint64 id, const char* nom, const char* code, bool actif = true) {
        Produit p;
        p.id = id;
        p.nom = QString::fromUtf8(nom);
        p.codeBarres = QString::fromUtf8(code);
        p.actif = actif;
        return p;
    };
    const CandidatsSelectionProduit candidats(
        {produit(1, "Écrou M6", "3760000000011"), produit(2, "Vis à bois", "3760000000028"),
         produit(3, "Écrou M8", "3760000000035", false), produit(4, "ÉCROU papillon", "")},
        {ligne(2, 1, std::nullopt)});
    ASSERT_EQ(candidats.taille(), 2);
    const auto noms = [&](const QString& recherche) {
        QStringList n;
        for (int i : candidats.filtrer(recherche))
            n << candidats.produits()[i].nom;
        return n;
    };
    EXPECT_EQ(noms(QStringLiteral("ecrou")), (QStringList{"Écrou M6", "ÉCROU papillon"}));
    EXPECT_EQ(noms(QStringLiteral("  ")), (QStringList{"Écrou M6", "ÉCROU papillon"}));
    EXPECT_EQ(noms(QStringLiteral("0000011")), (QStringList{"Écrou M6"}));
    EXPECT_TRUE(noms(QStringLiteral("vis")).isEmpty());
    EXPECT_TRUE(noms(QStringLiteral("3760000000035")).isEmpty());

    // Typed key by key, each narrowing keystroke looks again only at what the last one kept,
    // and finds what a search from scratch finds; a key that does not hold the last one
    // starts from every candidate again.
    QString cle;
    const QList<int> ec = candidats.affiner(QStringLiteral("Éc"), {}, {}, &cle);
    EXPECT_EQ(cle, QStringLiteral("ec"));
    QString suivante;
    for (const char* texte : {"ecrou", "ecrou p", "0000011", ""}) {
        EXPECT_EQ(candidats.affiner(QString::fromUtf8(texte), cle, ec, &suivante),
                  candidats.filtrer(QString::fromUtf8(texte)))
            << texte;
    }
    EXPECT_EQ(candidats.affiner(QStringLiteral("ecrou"), cle, {1}, &suivante), QList<int>{1});
}

} // namespace zelvan::test
