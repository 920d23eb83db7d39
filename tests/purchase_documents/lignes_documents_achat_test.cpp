/*
 * Checks the in-memory lines of three purchase documents: the supplier order, the goods receipt
 * and the purchase bill. Small builders make the entries, and tables of cases replay steps on an
 * empty document, then compare the last verdict and the quantities kept, so a refused entry must
 * leave no line. After its table, each test goes on with one document to check messages, amounts
 * or limits, where every step builds on the lines the earlier ones left.
 */
#include "purchase_documents/lignes_documents_achat.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace zelvan;

namespace {

// The name and barcode derive from the id, so products with different ids differ in both.
Produit produit(qint64 id, bool demiUnite = false) {
    Produit p;
    p.id = id;
    p.nom = QStringLiteral("Produit %1").arg(id);
    p.codeBarres = QStringLiteral("C%1").arg(id);
    p.unite = QStringLiteral("u");
    p.venteDemiUnite = demiUnite;
    return p;
}

// A line of the order the receipt receives: `commandee` ordered, `deja` already received.
LigneReceptionSaisie ligneCommandee(qint64 ligneId, double quantite, double commandee, double deja) {
    LigneReceptionSaisie s;
    s.ligne.commandeFournisseurLigneId = ligneId;
    s.ligne.produitId = 100 + ligneId;
    s.ligne.produitNomHistorique = QStringLiteral("Riz");
    s.ligne.quantiteCommandee = commandee;
    // The rest is not stored but follows from the two quantities: 10 ordered and 6 already
    // received leave 4.
    s.ligne.quantiteDejaRecue = deja;
    s.ligne.quantiteRecue = quantite;
    s.ligne.prixAchatUnitaire = 10;
    return s;
}

// A line received outside the order.
LigneReceptionSaisie ligneLibre(qint64 produitId, double quantite, const QString& lot = {}) {
    // The order line id and the ordered quantities stay unset, which is what makes the line free
    // of a limit.
    LigneReceptionSaisie s;
    s.ligne.produitId = produitId;
    s.ligne.produitNomHistorique = QStringLiteral("Sucre");
    s.ligne.quantiteRecue = quantite;
    s.ligne.prixAchatUnitaire = 10;
    s.ligne.numeroLot = lot;
    return s;
}

// A receipt line billed: `reste` left to bill on it.
LigneFactureSaisie ligneFacturee(qint64 receptionLigneId, double quantite, double reste) {
    LigneFactureSaisie s;
    // Here the limit is given directly, beside the line and not inside it, unlike a receipt's,
    // which is worked out from two quantities.
    s.resteAFacturer = reste;
    s.ligne.produitId = 7;
    s.ligne.produitNomHistorique = QStringLiteral("Huile");
    s.ligne.quantite = quantite;
    s.ligne.prixAchatUnitaire = 100;
    s.ligne.bonReceptionFournisseurId = 1;
    s.ligne.bonReceptionFournisseurLigneId = receptionLigneId;
    return s;
}

// One case of a document's lines: the steps from an empty document, the last step's verdict
// and the quantities left.
template <class Lignes> struct Cas {
    const char* nom;
    // Only the last step's result comes back; an earlier step that was refused shows up as a
    // missing quantity.
    std::function<ResultatLignes(Lignes&)> etapes;
    // Empty means that the last step was accepted, written {} in the tables.
    std::optional<RefusLignes> dernierRefus;
    std::vector<double> quantites;
};

// The caller passes the way to read a quantity because the three line types keep it in different
// places.
template <class Lignes, class Quantite>
void verifier(const std::vector<Cas<Lignes>>& cas, Quantite quantite) {
    for (const Cas<Lignes>& c : cas) {
        SCOPED_TRACE(c.nom);
        Lignes lignes;
        EXPECT_EQ(c.etapes(lignes).refus, c.dernierRefus);
        std::vector<double> q;
        for (const auto& l : lignes.lignes())
            q.push_back(quantite(l));
        // The doubles are compared exactly, so a quantity must come back as it was typed, without
        // rounding.
        EXPECT_EQ(q, c.quantites);
    }
}

} // namespace

TEST(LignesCommandeFournisseur, EachEntryIsALineOfItsOwnOfAnyQuantity) {
    using L = LignesCommandeFournisseur;
    // The discount is an amount on the whole entry, not per unit: 2 at 100 takes up to 200 and
    // refuses 201. The half-unit flag makes no difference here, as 1.25 is kept for a product that
    // has it.
    const std::vector<Cas<L>> cas{
        {"a second entry of a product is a line of its own",
         [](L& l) {
             l.ajouterSaisie(produit(1), 2, 100, 0);
             return l.ajouterSaisie(produit(1), 3, 120, 10);
         },
         {},
         {2, 3}},
        {"half a unit of a product sold whole",
         [](L& l) { return l.ajouterSaisie(produit(1), 1.5, 100, 0); },
         {},
         {1.5}},
        {"off the half-unit grid",
         [](L& l) { return l.ajouterSaisie(produit(3, true), 1.25, 100, 0); },
         {},
         {1.25}},
        {"nothing ordered",
         [](L& l) { return l.ajouterSaisie(produit(1), 0, 100, 0); },
         RefusLignes::quantiteInvalide,
         {}},
        {"a quantity beyond numbers",
         [](L& l) { return l.ajouterSaisie(produit(1), std::numeric_limits<double>::infinity(), 100, 0); },
         RefusLignes::quantiteInvalide,
         {}},
        {"a negative price",
         [](L& l) { return l.ajouterSaisie(produit(1), 1, -1, 0); },
         RefusLignes::prixInvalide,
         {}},
        {"a discount of the whole entry",
         [](L& l) { return l.ajouterSaisie(produit(1), 2, 100, 200); },
         {},
         {2}},
        {"a discount over the entry",
         [](L& l) { return l.ajouterSaisie(produit(1), 2, 100, 201); },
         RefusLignes::remiseInvalide,
         {}},
        {"lines of deleted products kept as saved",
         [](L& l) {
             // Saved lines can lack a product id. Two of them must not be taken for the same
             // product, and a new entry goes after them.
             l.reprendre({std::nullopt, QStringLiteral("Ancien"), QStringLiteral("A"), {}, 2, 10, 0});
             l.reprendre({std::nullopt, QStringLiteral("Autre"), QStringLiteral("B"), {}, 3, 10, 0});
             return l.ajouterSaisie(produit(1), 1, 10, 0);
         },
         {},
         {2, 3, 1}},
    };
    verifier(cas, [](const LigneCommandeSaisie& l) { return l.quantite; });

    // Each line keeps its price and discount; the totals take the global discount.
    L lignes;
    ASSERT_TRUE(lignes.ajouterSaisie(produit(1), 2, 100, 50).accepte());
    ASSERT_TRUE(lignes.ajouterSaisie(produit(1), 1, 100, 0).accepte());
    ASSERT_TRUE(lignes.ajouterSaisie(produit(2), 1, 150, 0).accepte());
    EXPECT_EQ(lignes.at(0).remise, 50);
    EXPECT_EQ(lignes.at(1).remise, 0);
    // The first product gives 2 x 100 + 1 x 100 = 300, less its discount of 50, and the second
    // adds 150, so the subtotal is 400.
    EXPECT_EQ(lignes.sousTotal(), 300 - 50 + 150);
    // A global discount equal to the subtotal is the highest accepted and brings the total to
    // exactly 0.
    EXPECT_EQ(lignes.total(400), 0);
    EXPECT_EQ(lignes.total(100), 300);
    // One more than the subtotal gives no total at all instead of -1, and the check below gives
    // the reason for the refusal.
    EXPECT_FALSE(lignes.total(401).has_value());
    EXPECT_EQ(lignes.verifierRemiseGlobale(401).refus, RefusLignes::remiseInvalide);

    // Removing the last line leaves an order with nothing to save.
    for (int i = 2; i >= 0; --i)
        ASSERT_TRUE(lignes.retirer(i).accepte());
    // The loop removes from the end, so each index still points at a line when its turn comes.
    EXPECT_TRUE(lignes.estVide());
    // An empty order has a total of 0, not a missing one.
    EXPECT_EQ(lignes.total(), 0);
    EXPECT_EQ(lignes.retirer(0).refus, RefusLignes::ligneInconnue);
}

TEST(LignesBonReception, ALineOfTheOrderNeverTakesMoreThanItsRest) {
    using L = LignesBonReception;
    // With 10 ordered and 6 received, 4 is accepted and 5 refused. 4.0000005 passes as well and is
    // kept as typed, not cut back to 4.
    const std::vector<Cas<L>> cas{
        {"the whole rest", [](L& l) { return l.ajouter(ligneCommandee(1, 4, 10, 6)); }, {}, {4}},
        {"over the rest",
         [](L& l) { return l.ajouter(ligneCommandee(1, 5, 10, 6)); },
         RefusLignes::auDelaDuPlafond,
         {}},
        {"within the rest's tolerance",
         [](L& l) { return l.ajouter(ligneCommandee(1, 4.0000005, 10, 6)); },
         {},
         {4.0000005}},
        {"two order lines of one product stay apart",
         [](L& l) {
             l.ajouter(ligneCommandee(1, 2, 10, 0));
             LigneReceptionSaisie autre = ligneCommandee(2, 3, 10, 0);
             autre.ligne.produitId = 101;
             return l.ajouter(autre);
         },
         {},
         {2, 3}},
        // A draft holds what was typed; the validation refuses what is no whole number of half units.
        {"no whole number of half units",
         [](L& l) { return l.ajouter(ligneCommandee(1, 2.3, 3, 0)); },
         {},
         {2.3}},
        {"nothing received",
         [](L& l) { return l.ajouter(ligneCommandee(1, 0, 3, 0)); },
         RefusLignes::quantiteInvalide,
         {}},
        {"outside the order, no limit", [](L& l) { return l.ajouter(ligneLibre(5, 1000)); }, {}, {1000}},
        {"outside the order, the same product and lot twice stay two lines",
         [](L& l) {
             // Even an equal lot number does not merge lines received outside the order.
             l.ajouter(ligneLibre(5, 2, QStringLiteral("L1")));
             return l.ajouter(ligneLibre(5, 3, QStringLiteral("L1")));
         },
         {},
         {2, 3}},
        {"removing the last line",
         [](L& l) {
             l.ajouter(ligneLibre(5, 2));
             return l.retirer(0);
         },
         {},
         {}},
    };
    verifier(cas, [](const LigneReceptionSaisie& l) { return l.ligne.quantiteRecue; });

    // The refusal names the product and the rest, the French one with the comma.
    L lignes;
    // Nothing was received before, so the rest is the full 2.5 and 3 goes over it. The refused
    // line is not kept, and the accepted ones below start at index 0.
    const ResultatLignes r = lignes.ajouter(ligneCommandee(1, 3, 2.5, 0));
    EXPECT_EQ(r.francais,
              QStringLiteral("La quantité à recevoir pour Riz dépasse la quantité restante (2,50)."));
    EXPECT_EQ(r.anglais, QStringLiteral("The quantity to receive for Riz exceeds the quantity left (2.50)."));
    // What is received is worth its quantity at its price.
    ASSERT_TRUE(lignes.ajouter(ligneCommandee(1, 2, 2.5, 0)).accepte());
    ASSERT_TRUE(lignes.ajouter(ligneLibre(5, 3)).accepte());
    // Both builders price at 10, so 2 x 10 + 3 x 10 = 50.
    EXPECT_EQ(lignes.sousTotal(), 50);
    // A fatal check, since the next line reads index 1.
    ASSERT_EQ(lignes.lignesReception().size(), 2);
    // The lines come out in the order they were added, the free one second.
    EXPECT_EQ(lignes.lignesReception().at(1).quantiteRecue, 3);
}

TEST(LignesBonAchat, AReceiptLineNeverBillsMoreThanItsRest) {
    using L = LignesBonAchat;
    const std::vector<Cas<L>> cas{
        {"the whole rest", [](L& l) { return l.ajouter(ligneFacturee(1, 3, 3)); }, {}, {3}},
        {"over the rest",
         [](L& l) { return l.ajouter(ligneFacturee(1, 4, 3)); },
         RefusLignes::auDelaDuPlafond,
         {}},
        {"two receipt lines of one product stay apart",
         [](L& l) {
             // Both lines carry product 7 and a rest of 3. Together they bill 4, which passes only
             // because each is held to its own rest.
             l.ajouter(ligneFacturee(1, 2, 3));
             return l.ajouter(ligneFacturee(2, 2, 3));
         },
         {},
         {2, 2}},
        {"no whole number of half units",
         [](L& l) { return l.ajouter(ligneFacturee(1, 1.3, 3)); },
         {},
         {1.3}},
        {"bought outside a receipt, the same product twice stays two lines",
         [](L& l) {
             // An entry typed by hand names no receipt line, so no rest limits it.
             l.ajouterSaisie(produit(1), 2, 100, 0);
             return l.ajouterSaisie(produit(1), 5, 100, 0);
         },
         {},
         {2, 5}},
        {"nothing bought",
         [](L& l) { return l.ajouterSaisie(produit(1), 0, 100, 0); },
         RefusLignes::quantiteInvalide,
         {}},
        {"a discount over the entry",
         [](L& l) { return l.ajouterSaisie(produit(1), 3, 100, 301); },
         RefusLignes::remiseInvalide,
         {}},
        {"removing the last line",
         [](L& l) {
             l.ajouterSaisie(produit(1), 2, 100, 0);
             return l.retirer(0);
         },
         {},
         {}},
    };
    verifier(cas, [](const LigneFactureSaisie& l) { return l.ligne.quantite; });

    L lignes;
    const ResultatLignes r = lignes.ajouter(ligneFacturee(1, 4, 3));
    EXPECT_EQ(r.francais, QStringLiteral("La quantité de Huile dépasse le restant."));
    EXPECT_FALSE(r.anglais.isEmpty());
    // The line's total follows its quantity, price and discount; the global discount stays
    // within the lines' sum.
    ASSERT_TRUE(lignes.ajouterSaisie(produit(1), 2, 100, 50).accepte());
    ASSERT_TRUE(lignes.ajouterSaisie(produit(1), 1, 100, 0).accepte());
    // 2 x 100 less the discount of 50 gives 150.
    EXPECT_EQ(lignes.lignesBon().at(0).totalLigne, 150);
    // The new discount replaces the 50 instead of adding to it: 200 is the whole of 2 x 100 and
    // leaves 0, while 201 is refused.
    ASSERT_TRUE(lignes.definirRemise(0, 200).accepte());
    EXPECT_EQ(lignes.lignesBon().at(0).totalLigne, 0);
    EXPECT_EQ(lignes.definirRemise(0, 201).refus, RefusLignes::remiseInvalide);
    // Clearing the discount brings the lines' sum back to 200 + 100 = 300, the limit that the two
    // global discounts below are measured against.
    ASSERT_TRUE(lignes.definirRemise(0, 0).accepte());
    EXPECT_EQ(lignes.total(300), 0);
    // Half a unit of money over the sum is enough to leave no total.
    EXPECT_FALSE(lignes.total(300.5).has_value());
}
