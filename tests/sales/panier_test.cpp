/*
 * Plays additions, steps, typed quantities, removals and lot choices on a cart and checks the
 * result returned, its messages and the lines left behind. The first test is a table: each case
 * starts an empty cart and sends its steps through appliquer; the other tests call the cart
 * directly. Steps, typed quantities and lot choices address a line by its position, which shifts
 * after a removal, while quantite, indexDe, remettre and actualiserPrix go by product id. A
 * QuantiteX2 counts half units, so QuantiteX2(4) means 2 units.
 */
#include "sales/panier.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace zelvan;

// A case names only the fields of the product sheet it changes; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The defaults describe a product that can be sold: active, 10 in stock, whole units, valid
// prices. A case therefore shows just what makes it special. Designated initialisers must follow
// the declaration order, so moving a field breaks the cases that name several.
struct Fiche {
    qint64 id = 7;
    QString nom = QStringLiteral("Savon");
    double stock = 10;
    bool venteDemiUnite = false;
    bool actif = true;
    double prixAchat = 500;
    double prixVente = 1500;
};

// Copies the sheet into the record the cart takes. The category is the same everywhere, since no
// check here depends on it.
Produit produit(const Fiche& f) {
    Produit p;
    p.id = f.id;
    p.nom = f.nom;
    p.categorie = QStringLiteral("Épicerie");
    p.stock = f.stock;
    p.venteDemiUnite = f.venteDemiUnite;
    p.actif = f.actif;
    p.prixAchat = f.prixAchat;
    p.prixVente = f.prixVente;
    return p;
}

// Built anew at each call, so that the list given to the cart and the list expected from it are
// separate objects compared by value.
QList<LotConsomme> deuxLots() {
    return {{1, 1, QStringLiteral("L-1"), std::nullopt}, {2, 1, QStringLiteral("L-2"), std::nullopt}};
}

enum class Op { Ajouter, Definir, Augmenter, Diminuer, Retirer };
// One action on the cart. Ajouter reads neither number, Definir reads both, and the others read
// the index alone; that is why {Op::Augmenter, 0, -1} carries a 0 in the middle, just to reach the
// index.
struct Etape {
    Op op;
    double quantite = 0; // for Definir
    int index = 0;
};

// Passes the cart's own result back unchanged, so that the table test judges what the cart
// answered. The switch has no default branch, which lets the compiler warn when an operation is
// added to Op and forgotten here.
Panier::Resultat appliquer(Panier& panier, const Produit& p, const Etape& e) {
    switch (e.op) {
    case Op::Ajouter:
        return panier.ajouter(p);
    case Op::Definir:
        return panier.definirQuantite(e.index, e.quantite);
    case Op::Augmenter:
        return panier.augmenter(e.index);
    case Op::Diminuer:
        return panier.diminuer(e.index);
    case Op::Retirer:
        return panier.retirer(e.index);
    }
    // Reached just with a value outside the enumeration; the function still has to return a
    // result.
    return {};
}

} // namespace

// Every step before the last is accepted; the last one gives the result checked, and the cart
// is then read back.
TEST(Panier, AddSetRaiseLowerAndTheirRefusals) {
    using R = Panier::Refus;
    // NaN compares false with any number, so a test such as "quantity <= 0" would let it through;
    // infinity passes that test too. Both need a case of their own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infini = std::numeric_limits<double>::infinity();
    const struct Cas {
        const char* nom;
        // The same record serves the whole case, so the stock compared with does not move between
        // steps. At stock 0.5 a first addition is accepted and gives 1 unit, whereas a stock of 0
        // or less refuses it.
        Fiche fiche;
        // A product sold by halves starts at 1 and then moves by 0.5: three additions and one
        // minus give 1, 1.5, 2, then 1.5. Minus stops at 1; 0.5 can be typed, and from there minus
        // is refused while plus leads to 1.
        std::vector<Etape> etapes;
        // No value means that the last step is accepted. When several reasons apply, the price is
        // reported before the inactive product, and the inactive product before the stock.
        std::optional<R> refus;
        // Empty for an accepted step and also for a refusal that says nothing, such as a typed
        // 0,3.
        const char* francais;
        // The texts about prices and inactive products are the same in both languages, so they are
        // expected in French here as well.
        const char* anglais;
        // The text of the line after the last step. A refused step must leave the quantity it
        // found: a typed 4 against a stock of 3 still reads "1".
        const char* quantite; // "" : no line
    } cas[] = {
        // Adding.
        {"first add at stock 0.5", {.stock = 0.5}, {{Op::Ajouter}}, {}, "", "", "1"},
        {"second add of a whole product", {}, {{Op::Ajouter}, {Op::Ajouter}}, {}, "", "", "2"},
        {"second add of a half product",
         {.venteDemiUnite = true},
         {{Op::Ajouter}, {Op::Ajouter}},
         {},
         "",
         "",
         "1,5"},
        {"add up to exactly the stock", {.stock = 2}, {{Op::Ajouter}, {Op::Ajouter}}, {}, "", "", "2"},
        {"add past the stock",
         {.stock = 2},
         {{Op::Ajouter}, {Op::Ajouter}, {Op::Ajouter}},
         R::stockInsuffisant,
         "Stock insuffisant pour Savon.",
         "Insufficient stock for Savon.",
         "2"},
        {"out of stock",
         {.stock = 0},
         {{Op::Ajouter}},
         R::ruptureDeStock,
         "Le produit Savon est en rupture de stock.",
         "Product Savon is out of stock.",
         ""},
        {"negative stock",
         {.stock = -1},
         {{Op::Ajouter}},
         R::ruptureDeStock,
         "Le produit Savon est en rupture de stock.",
         "Product Savon is out of stock.",
         ""},
        {"inactive",
         {.actif = false},
         {{Op::Ajouter}},
         R::produitInactif,
         "Produit inactif : Savon.",
         "Produit inactif : Savon.",
         ""},
        {"inactive and out of stock: inactive first",
         {.stock = 0, .actif = false},
         {{Op::Ajouter}},
         R::produitInactif,
         "Produit inactif : Savon.",
         "Produit inactif : Savon.",
         ""},
        {"sale price with a fraction",
         {.prixVente = 12.5},
         {{Op::Ajouter}},
         R::prixInvalide,
         "Le prix de vente de « Savon » doit être un montant entier en FCFA, fini et non négatif.",
         "Le prix de vente de « Savon » doit être un montant entier en FCFA, fini et non négatif.",
         ""},
        {"negative purchase price, inactive too: the price first",
         {.actif = false, .prixAchat = -1, .prixVente = 12.5},
         {{Op::Ajouter}},
         R::prixInvalide,
         "Le coût d’achat de « Savon » est invalide.",
         "Le coût d’achat de « Savon » est invalide.",
         ""},

        // Raising and lowering by one step.
        {"plus of a whole product", {}, {{Op::Ajouter}, {Op::Augmenter}}, {}, "", "", "2"},
        {"plus of a half product",
         {.venteDemiUnite = true},
         {{Op::Ajouter}, {Op::Augmenter}},
         {},
         "",
         "",
         "1,5"},
        {"plus past the stock",
         {.stock = 1},
         {{Op::Ajouter}, {Op::Augmenter}},
         R::stockDisponibleInsuffisant,
         "Stock disponible insuffisant : 1.0.",
         "Insufficient stock available: 1.0.",
         "1"},
        {"plus past a stock with a half",
         {.stock = 1.5},
         {{Op::Ajouter}, {Op::Augmenter}},
         R::stockDisponibleInsuffisant,
         "Stock disponible insuffisant : 1.5.",
         "Insufficient stock available: 1.5.",
         "1"},
        {"minus at 1 of a half product",
         {.venteDemiUnite = true},
         {{Op::Ajouter}, {Op::Diminuer}},
         R::sousUneUnite,
         "",
         "",
         "1"},
        {"minus of a half product",
         {.venteDemiUnite = true},
         {{Op::Ajouter}, {Op::Ajouter}, {Op::Ajouter}, {Op::Diminuer}},
         {},
         "",
         "",
         "1,5"},
        {"minus of a whole product", {}, {{Op::Ajouter}, {Op::Ajouter}, {Op::Diminuer}}, {}, "", "", "1"},
        {"minus from a typed half unit",
         {.venteDemiUnite = true},
         {{Op::Ajouter}, {Op::Definir, 0.5}, {Op::Diminuer}},
         R::sousUneUnite,
         "",
         "",
         "0,5"},
        {"plus from a typed half unit",
         {.venteDemiUnite = true},
         {{Op::Ajouter}, {Op::Definir, 0.5}, {Op::Augmenter}},
         {},
         "",
         "",
         "1"},

        // Typing a quantity.
        {"typed 1,5 for a whole product",
         {},
         {{Op::Ajouter}, {Op::Definir, 1.5}},
         R::fractionNonVendue,
         "",
         "",
         "1"},
        {"typed 1,5 for a half product",
         {.venteDemiUnite = true},
         {{Op::Ajouter}, {Op::Definir, 1.5}},
         {},
         "",
         "",
         "1,5"},
        {"typed 0,5 for a half product",
         {.venteDemiUnite = true},
         {{Op::Ajouter}, {Op::Definir, 0.5}},
         {},
         "",
         "",
         "0,5"},
        {"typed 0,5 for a whole product",
         {},
         {{Op::Ajouter}, {Op::Definir, 0.5}},
         R::fractionNonVendue,
         "",
         "",
         "1"},
        {"typed 0,3",
         {.venteDemiUnite = true},
         {{Op::Ajouter}, {Op::Definir, 0.3}},
         R::quantiteInvalide,
         "",
         "",
         "1"},
        {"typed 1,25",
         {.venteDemiUnite = true},
         {{Op::Ajouter}, {Op::Definir, 1.25}},
         R::quantiteInvalide,
         "",
         "",
         "1"},
        {"typed 0", {}, {{Op::Ajouter}, {Op::Definir, 0}}, R::quantiteInvalide, "", "", "1"},
        {"typed -2", {}, {{Op::Ajouter}, {Op::Definir, -2}}, R::quantiteInvalide, "", "", "1"},
        {"typed not a number", {}, {{Op::Ajouter}, {Op::Definir, nan}}, R::quantiteInvalide, "", "", "1"},
        {"typed infinity", {}, {{Op::Ajouter}, {Op::Definir, infini}}, R::quantiteInvalide, "", "", "1"},
        {"typed exactly the stock",
         {.stock = 2.5, .venteDemiUnite = true},
         {{Op::Ajouter}, {Op::Definir, 2.5}},
         {},
         "",
         "",
         "2,5"},
        {"typed above the stock",
         {.stock = 3},
         {{Op::Ajouter}, {Op::Definir, 4}},
         R::stockDisponibleInsuffisant,
         "Stock disponible insuffisant : 3.0.",
         "Insufficient stock available: 3.0.",
         "1"},

        // Removing, and a place with no line.
        {"remove", {}, {{Op::Ajouter}, {Op::Retirer}}, {}, "", "", ""},
        {"set at no line", {}, {{Op::Ajouter}, {Op::Definir, 2, 1}}, R::ligneInconnue, "", "", "1"},
        {"plus at no line", {}, {{Op::Ajouter}, {Op::Augmenter, 0, -1}}, R::ligneInconnue, "", "", "1"},
        {"minus at no line", {}, {{Op::Ajouter}, {Op::Diminuer, 0, 1}}, R::ligneInconnue, "", "", "1"},
        {"remove at no line", {}, {{Op::Ajouter}, {Op::Retirer, 0, 1}}, R::ligneInconnue, "", "", "1"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const Produit p = produit(c.fiche);
        Panier panier;
        Panier::Resultat resultat;
        for (size_t i = 0; i < c.etapes.size(); ++i) {
            resultat = appliquer(panier, p, c.etapes[i]);
            // Written as i + 1 < size because the size is unsigned, and size - 1 would wrap round
            // on an empty list. A refusal this early stops the test, since later steps would act
            // on a cart the case did not intend.
            if (i + 1 < c.etapes.size()) {
                ASSERT_TRUE(resultat.accepte()) << "step " << i;
            }
        }
        EXPECT_EQ(resultat.refus, c.refus);
        // Ties accepte() to the absence of a refusal, so the two can't disagree.
        EXPECT_EQ(resultat.accepte(), !c.refus.has_value());
        EXPECT_EQ(resultat.francais, QString::fromUtf8(c.francais));
        EXPECT_EQ(resultat.anglais, QString::fromUtf8(c.anglais));
        // Silent means refused without a text. An accepted step has no text either, but does not
        // count as silent.
        EXPECT_EQ(resultat.silencieux(), c.refus.has_value() && !*c.francais);
        if (!*c.quantite) {
            EXPECT_TRUE(panier.estVide());
            // The lookup by product must agree with the empty list, or a removed product would
            // still seem to be in the cart.
            EXPECT_FALSE(panier.quantite(c.fiche.id).has_value());
        } else {
            // Asserted rather than expected, because first() on an empty list is not allowed.
            ASSERT_EQ(panier.taille(), 1);
            EXPECT_EQ(panier.lignes().first().quantiteFormatee(), QString::fromUtf8(c.quantite));
        }
    }
}

TEST(Panier, LinesKeepTheOrderOfFirstAdditionAndTheirOwnRecord) {
    Panier panier;
    const Produit savon = produit({.id = 1, .nom = QStringLiteral("Savon")});
    const Produit riz = produit({.id = 2, .nom = QStringLiteral("Riz"), .stock = 4});
    const Produit huile = produit({.id = 3, .nom = QStringLiteral("Huile")});
    ASSERT_TRUE(panier.ajouter(savon).accepte());
    ASSERT_TRUE(panier.ajouter(riz).accepte());
    ASSERT_TRUE(panier.ajouter(huile).accepte());
    // The second addition of the same product raises its line in place instead of appending one:
    // Riz stays at position 1 with 2 units, that is 4 half units.
    ASSERT_TRUE(panier.ajouter(riz).accepte());
    EXPECT_EQ(panier.indexDe(2), 1);
    EXPECT_EQ(panier.quantite(2), QuantiteX2(4));
    // An unknown product gives -1 as its position and no quantity, rather than a quantity of zero.
    EXPECT_EQ(panier.indexDe(99), -1);
    EXPECT_FALSE(panier.quantite(99).has_value());

    // Removal shifts the following lines.
    ASSERT_TRUE(panier.retirer(0).accepte());
    ASSERT_EQ(panier.taille(), 2);
    EXPECT_EQ(panier.lignes()[0].produit.nom, QStringLiteral("Riz"));
    // Huile was at position 2 and moves to 1, so a position noted before a removal must not be
    // used after it.
    EXPECT_EQ(panier.indexDe(3), 1);

    // An addition compares with the stock of the record it is given; the line keeps the
    // record it was created with, whose stock the steps then compare with.
    Produit rizRelu = riz;
    // The line holds 2 units, and one more makes 3: above the 2 of the record just read, but
    // within the 4 of the record kept by the line. Hence the addition is refused and the plus that
    // follows is accepted.
    rizRelu.stock = 2;
    const Panier::Resultat refuse = panier.ajouter(rizRelu);
    EXPECT_EQ(refuse.refus, Panier::Refus::stockInsuffisant);
    EXPECT_EQ(refuse.francais, QStringLiteral("Stock insuffisant pour Riz."));
    ASSERT_TRUE(panier.augmenter(0).accepte());
    EXPECT_EQ(panier.lignes()[0].quantiteFormatee(), QStringLiteral("3"));
    // Still 4: the refused addition has not replaced the line's record with the one it was given.
    EXPECT_EQ(panier.lignes()[0].produit.stock, 4);

    panier.vider();
    EXPECT_TRUE(panier.estVide());
}

TEST(Panier, LotChoiceHoldsUntilTheQuantityChanges) {
    Panier panier;
    // Two additions use up the stock of 2, which is what makes the later plus a refusal.
    ASSERT_TRUE(panier.ajouter(produit({.stock = 2})).accepte());
    ASSERT_TRUE(panier.ajouter(produit({.stock = 2})).accepte());
    ASSERT_TRUE(panier.choisirLots(0, deuxLots()).accepte());
    EXPECT_EQ(panier.lignes()[0].modeSelectionLots, ModeSelectionLots::manuel);
    EXPECT_EQ(panier.lignes()[0].lotsSelectionnes, deuxLots());
    EXPECT_EQ(panier.lignes()[0].quantiteFormatee(), QStringLiteral("2"));

    // Refused changes leave the line, and its choice, as they were; so does typing the same
    // quantity again.
    EXPECT_FALSE(panier.augmenter(0).accepte());
    // Refused because this product is not sold by halves; the next call is refused because there
    // is no line at position 1.
    EXPECT_FALSE(panier.definirQuantite(0, 1.5).accepte());
    EXPECT_FALSE(panier.choisirLots(1, deuxLots()).accepte());
    ASSERT_TRUE(panier.definirQuantite(0, 2).accepte());
    EXPECT_EQ(panier.lignes()[0].modeSelectionLots, ModeSelectionLots::manuel);
    EXPECT_EQ(panier.lignes()[0].lotsSelectionnes, deuxLots());

    // Back to FEFO by hand, or by a new quantity.
    ASSERT_TRUE(panier.utiliserFefo(0).accepte());
    EXPECT_EQ(panier.lignes()[0].modeSelectionLots, ModeSelectionLots::fefo);
    EXPECT_TRUE(panier.lignes()[0].lotsSelectionnes.isEmpty());
    // The lots are chosen again first. The line is already on FEFO, so without this the checks
    // after the minus would pass even if it dropped nothing.
    ASSERT_TRUE(panier.choisirLots(0, deuxLots()).accepte());
    ASSERT_TRUE(panier.diminuer(0).accepte());
    EXPECT_EQ(panier.lignes()[0].modeSelectionLots, ModeSelectionLots::fefo);
    EXPECT_TRUE(panier.lignes()[0].lotsSelectionnes.isEmpty());
    EXPECT_EQ(panier.utiliserFefo(3).refus, Panier::Refus::ligneInconnue);
}

TEST(Panier, PuttingBackAnAdditionRemovesOrRestoresTheLine) {
    Panier panier;
    const Produit savon = produit({.id = 1});
    const Produit riz = produit({.id = 2});
    ASSERT_TRUE(panier.ajouter(savon).accepte());
    ASSERT_TRUE(panier.ajouter(riz).accepte());
    ASSERT_TRUE(panier.ajouter(riz).accepte());
    ASSERT_TRUE(panier.ajouter(riz).accepte());
    // Sets a hand-made choice on the line about to be put back, so that its loss can be seen.
    ASSERT_TRUE(panier.choisirLots(1, deuxLots()).accepte());

    // Raised from 2 to 3: back to 2, and to FEFO (the quantity changed).
    ASSERT_TRUE(panier.remettre(2, QuantiteX2(4)).accepte());
    EXPECT_EQ(panier.quantite(2), QuantiteX2(4));
    EXPECT_EQ(panier.lignes()[1].modeSelectionLots, ModeSelectionLots::fefo);
    // Created by the addition: gone, without touching the other line.
    ASSERT_TRUE(panier.remettre(1, std::nullopt).accepte());
    ASSERT_EQ(panier.taille(), 1);
    EXPECT_EQ(panier.lignes()[0].produit.id, 2);
    // The line has gone meanwhile: nothing changes.
    EXPECT_EQ(panier.remettre(1, QuantiteX2(2)).refus, Panier::Refus::ligneInconnue);
    // A line that was removed is not created again, even though a quantity was given for it.
    EXPECT_EQ(panier.taille(), 1);
}

TEST(Panier, ArticleCountAndTotal) {
    Panier vide;
    EXPECT_EQ(vide.nombreArticles(), 0);
    EXPECT_EQ(vide.total(), 0);

    // 1 + 0,5 + 2 units: 3,5, counted as 4 articles; 1000 + 13 (25 x 0,5 rounded up) + 5000.
    Panier panier;
    ASSERT_TRUE(panier.ajouter(produit({.id = 1, .prixVente = 1000})).accepte());
    ASSERT_TRUE(panier.ajouter(produit({.id = 2, .venteDemiUnite = true, .prixVente = 25})).accepte());
    // Typed, because the minus step would not go below 1.
    ASSERT_TRUE(panier.definirQuantite(1, 0.5).accepte());
    ASSERT_TRUE(panier.ajouter(produit({.id = 3, .prixVente = 2500})).accepte());
    ASSERT_TRUE(panier.definirQuantite(2, 2).accepte());
    EXPECT_EQ(panier.nombreArticles(), 4);
    // The lines are priced at their sale price; the default purchase price of 500 has no part in
    // the total.
    EXPECT_DOUBLE_EQ(panier.total(), 1000 + 13 + 5000);
}

TEST(Panier, StockText) {
    // The stock is written with a point and at least one decimal, unlike a line's quantity, which
    // reads "12" or "7,5". The refusal messages above show the same form, as in "insuffisant :
    // 1.0.".
    EXPECT_EQ(Panier::texteStock(12), QStringLiteral("12.0"));
    EXPECT_EQ(Panier::texteStock(7.5), QStringLiteral("7.5"));
    EXPECT_EQ(Panier::texteStock(0.25), QStringLiteral("0.25"));
}

TEST(Panier, TheStoredPriceReplacesTheLinesOfItsProductOnly) {
    Panier panier;
    // The default sheet has id 7 and a price of 1500; that id is what the price update below aims
    // at.
    ASSERT_TRUE(panier.ajouter(produit({})).accepte());
    ASSERT_TRUE(
        panier.ajouter(produit({.id = 8, .nom = QStringLiteral("Lait"), .prixVente = 900})).accepte());
    ASSERT_TRUE(panier.definirQuantite(0, 3).accepte());

    // Returns whether a line was changed. Just the price moves: the 6 half units stay, and the
    // line of product 8 keeps its 900.
    EXPECT_TRUE(panier.actualiserPrix(7, 1750));
    EXPECT_EQ(panier.lignes()[0].produit.prixVente, 1750.0);
    EXPECT_EQ(panier.lignes()[0].quantiteX2.valeurX2, 6);
    EXPECT_EQ(panier.lignes()[1].produit.prixVente, 900.0);
    // The total follows the new price at once: 3 x 1750 + 900 = 6150.
    EXPECT_EQ(panier.total(), 3 * 1750.0 + 900.0);
    // No line holds product 99, so nothing is updated and the answer is false.
    EXPECT_FALSE(panier.actualiserPrix(99, 10));
}
