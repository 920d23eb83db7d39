/*
 * Checks the purchase cart in memory, without a database or a window: how lines merge, which
 * changes are refused, how totals and discounts add up and what holds back a recording. The tests
 * fill a cart with products from a small local helper, change lines by their index and read back
 * quantities, prices and refusal reasons. Lines are indexed in the order in which their products
 * were first added. Table-driven tests start each case from a new cart and print its label when it
 * fails.
 */
#include "purchasing/achat_service.h"
#include "purchasing/panier_achat.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace zelvan;

namespace {

// The default prices, 400 to buy and 500 to sell, feed the totals and the sale-price mark checked
// further down, so changing them breaks those numbers. The id also goes into the name, which is
// how "Produit 2" appears in the expected messages.
Produit produit(qint64 id, bool demiUnite = false, double prixAchat = 400, double prixVente = 500) {
    Produit p;
    p.id = id;
    p.nom = QStringLiteral("Produit %1").arg(id);
    p.venteDemiUnite = demiUnite;
    p.prixAchat = prixAchat;
    p.prixVente = prixVente;
    return p;
}

// Quantities in units, in line order. Multiples of 0.5 are exact in a double, so the vectors can
// be compared with == and no tolerance.
std::vector<double> quantites(const PanierAchat& panier) {
    std::vector<double> q;
    for (const LignePanierAchat& l : panier.lignes())
        q.push_back(l.quantiteX2.enUnites());
    return q;
}

} // namespace

// The first addition always gives 1, and the unit only sets the size of the next steps: three
// additions of a half-unit product give 1 + 0.5 + 0.5 = 2.
TEST(PanierAchat, AddingMergesOnTheProductAndStepsByItsUnit) {
    struct Cas {
        const char* nom;
        std::vector<Produit> ajouts;
        std::vector<double> attendu;
    };
    const std::vector<Cas> cas{
        {"one product twice", {produit(1), produit(1)}, {2}},
        {"a half-unit product steps by a half", {produit(1, true), produit(1, true), produit(1, true)}, {2}},
        {"two products keep their order", {produit(2), produit(1), produit(2)}, {2, 1}},
    };
    for (const Cas& c : cas) {
        PanierAchat panier;
        for (const Produit& p : c.ajouts)
            EXPECT_TRUE(panier.ajouterProduit(p).accepte()) << c.nom;
        EXPECT_EQ(quantites(panier), c.attendu) << c.nom;
    }
}

TEST(PanierAchat, RefusedChangesLeaveTheCartAsItWas) {
    // NaN compares false with every number, so a lone lower-bound test such as "quantity < 0.5"
    // would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Cas {
        const char* nom;
        bool demiUnite;
        double quantite;
        RefusLignes refus;
    };
    // 2.5 lies on the half grid and is refused only because the product is sold whole, whereas 1.3
    // doubles to 2.6, which is not a whole number of halves, and fails even for a half-unit
    // product.
    const std::vector<Cas> cas{
        {"a half of a whole-unit product", false, 2.5, RefusLignes::fractionNonVendue},
        {"off the half-unit grid", true, 1.3, RefusLignes::quantiteInvalide},
        {"below half a unit", true, 0.0, RefusLignes::quantiteInvalide},
        {"not a number", true, nan, RefusLignes::quantiteInvalide},
    };
    for (const Cas& c : cas) {
        PanierAchat panier;
        ASSERT_TRUE(panier.ajouterProduit(produit(1, c.demiUnite)).accepte());
        const ResultatLignes r = panier.definirQuantite(0, c.quantite);
        EXPECT_EQ(r.refus, c.refus) << c.nom;
        EXPECT_TRUE(r.silencieux()) << c.nom;
        // The line must still hold the 1 that the addition gave it.
        EXPECT_EQ(quantites(panier), std::vector<double>{1}) << c.nom;
    }
    // A half is accepted where the product allows it.
    PanierAchat panier;
    ASSERT_TRUE(panier.ajouterProduit(produit(1, true)).accepte());
    EXPECT_TRUE(panier.definirQuantite(0, 2.5).accepte());
    EXPECT_EQ(quantites(panier), std::vector<double>{2.5});
}

TEST(PanierAchat, AProductWithAnInvalidPriceIsRefusedWithItsSentence) {
    PanierAchat panier;
    const ResultatLignes r = panier.ajouterProduit(produit(1, false, -1));
    EXPECT_EQ(r.refus, RefusLignes::prixInvalide);
    // The French sentence is compared to the letter, typographic apostrophe included; the English
    // one only has to exist.
    EXPECT_EQ(r.francais, QStringLiteral("Prix invalide : vérifiez la fiche du produit avant de l’ajouter."));
    EXPECT_FALSE(r.anglais.isEmpty());
    EXPECT_TRUE(panier.estVide());
    // The purchase price is valid here, so only the infinite sale price can cause the refusal:
    // both prices are checked on adding.
    EXPECT_EQ(panier.ajouterProduit(produit(1, false, 400, std::numeric_limits<double>::infinity())).refus,
              RefusLignes::prixInvalide);
    EXPECT_TRUE(panier.estVide());
}

TEST(PanierAchat, TheMinusStopsAtOneStepAndRemovalEmptiesTheCart) {
    PanierAchat panier;
    ASSERT_TRUE(panier.ajouterProduit(produit(1, true)).accepte());
    ASSERT_TRUE(panier.augmenter(0).accepte());
    EXPECT_EQ(quantites(panier), std::vector<double>{1.5});
    ASSERT_TRUE(panier.diminuer(0).accepte());
    ASSERT_TRUE(panier.diminuer(0).accepte());
    // From 1.5 the first two calls reach 1 and 0.5. This third one is still accepted but leaves
    // 0.5, so a line goes away through retirer and not by counting down.
    ASSERT_TRUE(panier.diminuer(0).accepte());
    EXPECT_EQ(quantites(panier), std::vector<double>{0.5});
    EXPECT_EQ(panier.diminuer(3).refus, RefusLignes::ligneInconnue);
    EXPECT_TRUE(panier.retirer(0).accepte());
    EXPECT_TRUE(panier.estVide());
    EXPECT_EQ(panier.retirer(0).refus, RefusLignes::ligneInconnue);
    EXPECT_EQ(panier.sousTotal(), 0.0);
}

TEST(PanierAchat, PricesLotsAndTotals) {
    PanierAchat panier;
    ASSERT_TRUE(panier.ajouterProduit(produit(1)).accepte());
    ASSERT_TRUE(panier.ajouterProduit(produit(2, true, 100)).accepte());
    ASSERT_TRUE(panier.definirQuantite(1, 2.5).accepte());
    // 1 × 400 for the first line plus 2.5 × 100 for the second.
    EXPECT_EQ(panier.sousTotal(), 400 + 250);

    EXPECT_EQ(panier.definirPrix(0, -5).refus, RefusLignes::prixInvalide);
    ASSERT_TRUE(panier.definirPrix(0, 300).accepte());
    EXPECT_EQ(panier.sousTotal(), 300 + 250);

    // The sale price marks the line only while it differs from the product's.
    ASSERT_TRUE(panier.definirPrixVente(0, 650).accepte());
    EXPECT_TRUE(panier.at(0).prixVenteModifie);
    // 500 is the product's own sale price, so typing it again clears the mark left by 650.
    ASSERT_TRUE(panier.definirPrixVente(0, 500).accepte());
    EXPECT_FALSE(panier.at(0).prixVenteModifie);

    const QDate jour(2026, 3, 7);
    ASSERT_TRUE(panier.definirLot(0, QStringLiteral("L-7")).accepte());
    ASSERT_TRUE(panier.definirDateLot(0, PanierAchat::DateLot::peremption, jour).accepte());
    EXPECT_EQ(panier.at(0).numeroLot, QStringLiteral("L-7"));
    EXPECT_EQ(panier.at(0).datePeremptionLot, jour);
    // An empty date erases the one set before.
    ASSERT_TRUE(panier.definirDateLot(0, PanierAchat::DateLot::peremption, std::nullopt).accepte());
    EXPECT_FALSE(panier.at(0).datePeremptionLot.has_value());

    // A global discount comes off the total, never past it.
    struct Cas {
        double remise;
        std::optional<double> total;
    };
    // The subtotal is 550 at this point. A discount equal to it is allowed and gives 0; 551 and -1
    // give no total at all rather than a negative or raised one.
    for (const Cas& c :
         std::vector<Cas>{{0, 550}, {50, 500}, {550, 0}, {551, std::nullopt}, {-1, std::nullopt}}) {
        EXPECT_EQ(panier.total(c.remise), c.total) << c.remise;
        // The check and the total must agree: a discount is accepted exactly when total returns a
        // value.
        EXPECT_EQ(panier.verifierRemiseGlobale(c.remise).accepte(), c.total.has_value()) << c.remise;
    }
}

TEST(PanierAchat, ALineMadeForANewProductTakesThePlaceOfItsLine) {
    PanierAchat panier;
    ASSERT_TRUE(panier.ajouterProduit(produit(1)).accepte());
    ASSERT_TRUE(panier.ajouterProduit(produit(2)).accepte());
    // Product 1 is already in the cart, so its line is replaced where it stands: the quantity
    // becomes 4, not 1 + 4, and the price 350. Product 3 has no line yet and goes to the end.
    panier.placer(LignePanierAchat::creer(produit(1), 4.0, 350));
    panier.placer(LignePanierAchat::creer(produit(3), 1.0, 10));
    EXPECT_EQ(quantites(panier), (std::vector<double>{4, 1, 1}));
    EXPECT_EQ(panier.at(0).prixAchatUnitaire, 350);
}

// What stops a recording before its confirmation: an empty cart, then a lot-tracked line with
// no lot number or an expiry before its manufacture; a lot number of spaces counts as none.
TEST(PanierAchat, SaysWhyItCannotBeRecordedYet) {
    struct Cas {
        const char* nom;
        QString lot;
        std::optional<QDate> fabrication;
        std::optional<QDate> peremption;
        // Empty when nothing stops the recording.
        std::optional<QString> attendu;
    };
    const QDate jour(2026, 3, 10);
    const std::vector<Cas> cas{
        {"a lot and ordered dates", QStringLiteral("L-1"), jour, jour.addDays(30), std::nullopt},
        {"a lot and no dates", QStringLiteral("L-1"), std::nullopt, std::nullopt, std::nullopt},
        {"the same day", QStringLiteral("L-1"), jour, jour, std::nullopt},
        {"no lot number", QString(), std::nullopt, std::nullopt,
         AchatService::messageNumeroLot(QStringLiteral("Produit 2"))},
        {"a lot number of spaces", QStringLiteral("   "), std::nullopt, std::nullopt,
         AchatService::messageNumeroLot(QStringLiteral("Produit 2"))},
        {"an expiry before manufacture", QStringLiteral("L-1"), jour, jour.addDays(-1),
         QStringLiteral("La date de péremption de Produit 2 doit être postérieure à sa fabrication.")},
    };
    // Checked apart from the table, whose cases all put two lines in the cart.
    EXPECT_EQ(PanierAchat().refusEnregistrement(), AchatService::messagePanierVide());
    for (const Cas& c : cas) {
        PanierAchat panier;
        // Only product 2 is lot-tracked. Product 1 stays without a lot in every case, which shows
        // that an untracked line does not block the recording.
        Produit suivi = produit(2);
        suivi.suiviLots = true;
        ASSERT_TRUE(panier.ajouterProduit(produit(1)).accepte());
        ASSERT_TRUE(panier.ajouterProduit(suivi).accepte());
        panier.definirLot(1, c.lot);
        panier.definirDateLot(1, PanierAchat::DateLot::fabrication, c.fabrication);
        panier.definirDateLot(1, PanierAchat::DateLot::peremption, c.peremption);
        EXPECT_EQ(panier.refusEnregistrement(), c.attendu) << c.nom;
    }
}
