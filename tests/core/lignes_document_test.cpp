/*
 * Runs LignesDocument with a small policy in place of a real document's, so the checks cover the
 * merging, the bounds and the sums it does through that policy. LigneFacture holds plain values
 * and PolitiqueFacture tells the template how to read them, how to make a changed copy and what
 * limits a line. The tests add lines first, then edit or remove them by index, and compare the
 * refusal code, the quantities and the totals. Each test builds its own document, but inside a
 * test the steps build on one another.
 */
#include "core/lignes_document.h"

#include <gtest/gtest.h>
#include <vector>

using namespace zelvan;

namespace {

// A line of a bill drawn from a receipt: what is left to bill on the receipt line bounds it,
// and it takes a discount of its own.
struct LigneFacture {
    qint64 produit = 0;
    double quantite = 1;
    double prix = 100;
    double remise = 0;
    bool demiUnite = false;
    // The cases below lean on this default: with 10 left, 6 + 4 fits exactly and 6 + 5 is refused.
    double resteAFacturer = 10;
};

struct PolitiqueFacture {
    using Cle = qint64;
    static qint64 cle(const LigneFacture& l) { return l.produit; }
    static double quantite(const LigneFacture& l) { return l.quantite; }
    // The line is taken by value, so the caller's line keeps its quantity and only the returned
    // copy has the new one.
    static LigneFacture avecQuantite(LigneFacture l, double q) {
        l.quantite = q;
        return l;
    }
    static bool demiUnite(const LigneFacture& l) { return l.demiUnite; }
    // The bound applies to the quantity the line would have after merging, not to the single
    // addition: 6 then 5 is refused although each is under 10.
    static std::optional<double> plafond(const LigneFacture& l) { return l.resteAFacturer; }
    static ResultatLignes refusPlafond(const LigneFacture&, double reste) {
        return ResultatLignes::refuse(RefusLignes::auDelaDuPlafond,
                                      QStringLiteral("Il reste %1 à facturer.").arg(reste),
                                      QStringLiteral("%1 left to bill.").arg(reste));
    }
    static double montantAvantRemise(const LigneFacture& l) { return l.quantite * l.prix; }
    // The discount is an amount off the whole line, not per unit: 2 × 100 − 20 gives 180. Nothing
    // is clamped here; an excessive discount has to be refused by the document.
    static double montant(const LigneFacture& l) { return montantAvantRemise(l) - l.remise; }
    static LigneFacture avecPrix(LigneFacture l, double p) {
        l.prix = p;
        return l;
    }
    static LigneFacture avecRemise(LigneFacture l, double r) {
        l.remise = r;
        return l;
    }
};

using LignesFacture = LignesDocument<LigneFacture, PolitiqueFacture>;

} // namespace

TEST(LignesDocument, AdditionsMergeOnTheKeyWithinTheLineLimit) {
    struct Cas {
        const char* nom;
        std::vector<LigneFacture> ajouts;
        std::optional<RefusLignes> dernierRefus;
        std::vector<double> attendu;
    };
    // In the refused merge, the expected {6} shows that the first addition stays as it was; a
    // first addition refused leaves no line at all.
    const std::vector<Cas> cas{
        {"merged on the product", {{.produit = 1, .quantite = 2}, {.produit = 1, .quantite = 3}}, {}, {5}},
        {"kept apart per product", {{.produit = 1}, {.produit = 2}}, {}, {1, 1}},
        {"a half where the line allows it",
         {{.produit = 1, .quantite = 0.5, .demiUnite = true},
          {.produit = 1, .quantite = 1, .demiUnite = true}},
         {},
         {1.5}},
        {"a half where it does not", {{.produit = 1, .quantite = 1.5}}, RefusLignes::fractionNonVendue, {}},
        {"up to the rest to bill", {{.produit = 1, .quantite = 6}, {.produit = 1, .quantite = 4}}, {}, {10}},
        {"over the rest to bill",
         {{.produit = 1, .quantite = 6}, {.produit = 1, .quantite = 5}},
         RefusLignes::auDelaDuPlafond,
         {6}},
        {"a new line over the rest", {{.produit = 1, .quantite = 11}}, RefusLignes::auDelaDuPlafond, {}},
    };
    for (const Cas& c : cas) {
        LignesFacture lignes;
        // Overwritten at each addition, so only the last outcome is compared; earlier ones show
        // through the quantities.
        ResultatLignes dernier;
        for (const LigneFacture& l : c.ajouts)
            dernier = lignes.ajouter(l);
        EXPECT_EQ(dernier.refus, c.dernierRefus) << c.nom;
        std::vector<double> q;
        for (const LigneFacture& l : lignes.lignes())
            q.push_back(l.quantite);
        EXPECT_EQ(q, c.attendu) << c.nom;
    }
    // The limit's refusal carries the document's own sentence in both languages.
    LignesFacture lignes;
    const ResultatLignes r = lignes.ajouter({.produit = 1, .quantite = 12});
    EXPECT_FALSE(r.silencieux());
    EXPECT_EQ(r.francais, QStringLiteral("Il reste 10 à facturer."));
    EXPECT_EQ(r.anglais, QStringLiteral("10 left to bill."));
}

TEST(LignesDocument, DiscountsComeOffTheirAmountNeverPastIt) {
    LignesFacture lignes;
    ASSERT_TRUE(lignes.ajouter({.produit = 1, .quantite = 2, .prix = 100}).accepte());
    ASSERT_TRUE(lignes.ajouter({.produit = 2, .quantite = 1, .prix = 50}).accepte());
    struct Cas {
        int index;
        double remise;
        std::optional<RefusLignes> refus;
    };
    // The cases share one document and their order matters. A discount of 200 equals the line's 2
    // × 100 and passes, the refusals change nothing, and the final 20 replaces the 200 instead of
    // adding to it, which leaves 180 for the sums below.
    for (const Cas& c : std::vector<Cas>{{0, 200, {}},
                                         {0, 201, RefusLignes::remiseInvalide},
                                         {0, -1, RefusLignes::remiseInvalide},
                                         {5, 0, RefusLignes::ligneInconnue},
                                         {0, 20, {}}}) {
        EXPECT_EQ(lignes.definirRemise(c.index, c.remise).refus, c.refus) << c.index << " " << c.remise;
    }
    EXPECT_EQ(lignes.sousTotal(), 180 + 50);
    EXPECT_EQ(lignes.total(30), 200);
    // A global discount equal to the subtotal, 180 + 50, is still accepted; one more gives no
    // value instead of a negative total.
    EXPECT_EQ(lignes.total(230), 0);
    EXPECT_FALSE(lignes.total(231).has_value());
    const ResultatLignes r = lignes.verifierRemiseGlobale(231);
    EXPECT_EQ(r.refus, RefusLignes::remiseInvalide);
    EXPECT_FALSE(r.francais.isEmpty());
    EXPECT_FALSE(r.anglais.isEmpty());

    EXPECT_EQ(lignes.definirPrix(1, -2).refus, RefusLignes::prixInvalide);
    // The new price applies to the second line alone, so the first keeps its discount and its 180.
    ASSERT_TRUE(lignes.definirPrix(1, 70).accepte());
    EXPECT_EQ(lignes.sousTotal(), 180 + 70);
}

TEST(LignesDocument, RemovingTheLastLineLeavesAnEmptyDocument) {
    LignesFacture lignes;
    ASSERT_TRUE(lignes.ajouter({.produit = 1}).accepte());
    EXPECT_TRUE(lignes.retirer(0).accepte());
    EXPECT_TRUE(lignes.estVide());
    EXPECT_EQ(lignes.sousTotal(), 0);
    // An empty document still has a total, zero, which differs from the absent value given for an
    // excessive discount.
    EXPECT_EQ(lignes.total(), 0);
    EXPECT_EQ(lignes.retirer(0).refus, RefusLignes::ligneInconnue);
    EXPECT_EQ(lignes.indexDe(1), -1);
}
