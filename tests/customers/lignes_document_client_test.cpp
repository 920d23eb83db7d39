/*
 * Feeds the in-memory lines of a customer document with entries and removals and checks what each
 * step leaves. Every entry goes through ajouterSaisie, whose result carries a refusal or none. The
 * surviving lines are then read back either as entered or as the numbered rows of a draft.
 */
#include "customers/lignes_document_client.h"

#include <gtest/gtest.h>
#include <vector>

using namespace zelvan;

namespace {

LigneDocumentClientSaisie ligne(qint64 produit, double quantite, double prix = 1500) {
    return {produit,
            QStringLiteral("Produit %1").arg(produit),
            QStringLiteral("C%1").arg(produit),
            QStringLiteral("u"),
            quantite,
            prix};
}

} // namespace

TEST(LignesDocumentClient, EachEntryIsALineOfItsOwnOfAnyQuantity) {
    struct Cas {
        const char* nom;
        std::vector<LigneDocumentClientSaisie> saisies;
        // Compared with the answer to the last entry only; empty means it was accepted. In the
        // negative price case the first entry stays, so one quantity of 1 remains beside the
        // refusal.
        std::optional<RefusLignes> dernierRefus;
        std::vector<double> quantites;
    };
    const std::vector<Cas> cas{
        {"a second entry of a product is a line of its own", {ligne(1, 2), ligne(1, 3, 900)}, {}, {2, 3}},
        {"two products, two lines", {ligne(1, 2), ligne(2, 1)}, {}, {2, 1}},
        {"half a unit", {ligne(1, 1.5)}, {}, {1.5}},
        {"no whole number of half units", {ligne(1, 1.3)}, {}, {1.3}},
        {"nothing", {ligne(1, 0)}, RefusLignes::quantiteInvalide, {}},
        {"a negative quantity", {ligne(1, -2)}, RefusLignes::quantiteInvalide, {}},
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
    // The lines add up to 2 x 100 + 300 + 999 = 1499. Taking off all of it leaves 0, a valid
    // total, while 1500 would go below zero and gives no value.
    EXPECT_EQ(lignes.total(1499), 0);
    EXPECT_FALSE(lignes.total(1500).has_value());
    // Removal goes by position, not by product: the other line of product 1, at 999, stays and
    // moves from order 2 to 1.
    ASSERT_TRUE(lignes.retirer(0).accepte());
    const QList<DocumentClientLigne> brouillon = lignes.lignesDocument();
    ASSERT_EQ(brouillon.size(), 2);
    EXPECT_EQ(brouillon.at(0).produitId, 2);
    EXPECT_EQ(brouillon.at(0).ordre, 0);
    EXPECT_EQ(brouillon.at(0).totalLigne, 300);
    EXPECT_EQ(brouillon.at(1).produitId, 1);
    EXPECT_EQ(brouillon.at(1).ordre, 1);
    EXPECT_EQ(brouillon.at(1).totalLigne, 999);
    // Removing the last line leaves nothing to save.
    ASSERT_TRUE(lignes.retirer(1).accepte());
    ASSERT_TRUE(lignes.retirer(0).accepte());
    EXPECT_TRUE(lignes.estVide());
    EXPECT_TRUE(lignes.lignesDocument().isEmpty());
    EXPECT_EQ(lignes.retirer(0).refus, RefusLignes::ligneInconnue);
}
