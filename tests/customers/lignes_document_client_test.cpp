#include "customers/lignes_document_client.h"

#include <gtest/gtest.h>
#include <vector>

using namespace zelvan;

namespace {

LigneDocumentClientSaisie ligne(qint64 produit, double quantite, double prix = 1500, bool demiUnite = false) {
    return {produit,
            QStringLiteral("Produit %1").arg(produit),
            QStringLiteral("C%1").arg(produit),
            QStringLiteral("u"),
            demiUnite,
            quantite,
            prix};
}

} // namespace

TEST(LignesDocumentClient, EntriesMergeOnTheProductWithinItsUnits) {
    struct Cas {
        const char* nom;
        std::vector<LigneDocumentClientSaisie> saisies;
        std::optional<RefusLignes> dernierRefus;
        std::vector<double> quantites;
    };
    const std::vector<Cas> cas{
        {"a second entry of a product adds to its line", {ligne(1, 2), ligne(1, 3, 900)}, {}, {5}},
        {"two products, two lines", {ligne(1, 2), ligne(2, 1)}, {}, {2, 1}},
        {"half a unit where the product allows it", {ligne(1, 1.5, 1500, true)}, {}, {1.5}},
        {"half a unit where it does not", {ligne(1, 1.5)}, RefusLignes::fractionNonVendue, {}},
        {"nothing", {ligne(1, 0)}, RefusLignes::quantiteInvalide, {}},
        {"a negative price", {ligne(1, 1), ligne(2, 1, -1)}, RefusLignes::prixInvalide, {1}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        LignesDocumentClient lignes;
        ResultatLignes dernier;
        for (const auto& s : c.saisies)
            dernier = lignes.ajouterSaisie(s);
        EXPECT_EQ(dernier.refus, c.dernierRefus);
        std::vector<double> q;
        for (const auto& l : lignes.lignes())
            q.push_back(l.quantite);
        EXPECT_EQ(q, c.quantites);
    }
}

TEST(LignesDocumentClient, TheDraftsLinesAreNumberedInTheirOrderAfterARemoval) {
    LignesDocumentClient lignes;
    ASSERT_TRUE(lignes.ajouterSaisie(ligne(1, 2, 100)).accepte());
    ASSERT_TRUE(lignes.ajouterSaisie(ligne(2, 1, 300)).accepte());
    ASSERT_TRUE(lignes.ajouterSaisie(ligne(1, 1, 999)).accepte());
    EXPECT_EQ(lignes.total(600), 0);
    EXPECT_FALSE(lignes.total(601).has_value());
    ASSERT_TRUE(lignes.retirer(0).accepte());
    const QList<DocumentClientLigne> brouillon = lignes.lignesDocument();
    ASSERT_EQ(brouillon.size(), 1);
    EXPECT_EQ(brouillon.at(0).produitId, 2);
    EXPECT_EQ(brouillon.at(0).ordre, 0);
    EXPECT_EQ(brouillon.at(0).totalLigne, 300);
    // Removing the last line leaves nothing to save.
    ASSERT_TRUE(lignes.retirer(0).accepte());
    EXPECT_TRUE(lignes.estVide());
    EXPECT_TRUE(lignes.lignesDocument().isEmpty());
    EXPECT_EQ(lignes.retirer(0).refus, RefusLignes::ligneInconnue);
}
