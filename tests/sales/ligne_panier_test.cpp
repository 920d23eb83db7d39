/*
 * Builds cart lines from a product and a quantity and checks the half-unit count, amounts and text
 * they give, or the error code they throw. A quantity enters as a plain number through
 * avecQuantite and is kept as twice its value in quantiteX2, from which the amounts and the text
 * follow. A bad price shows up as a thrown code when an amount is asked for, or as a returned
 * value from verifierPrixLignePanier. The last test reads sale, line and lot records from maps
 * with null or absent fields.
 */
#include "catalogue/quantite_x2.h"
#include "core/format_error.h"
#include "sales/detail_vente.h"
#include "sales/detail_vente_lot.h"
#include "sales/erreur_prix_ligne_panier.h"
#include "sales/ligne_panier.h"
#include "sales/vente_groupe.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

// The name is fixed because the message tests quote it in full; just the two prices vary.
Produit produit(double prixAchat, double prixVente) {
    Produit p;
    p.id = 4;
    p.nom = QStringLiteral("Riz 5 kg");
    p.categorie = QStringLiteral("Épicerie");
    p.prixAchat = prixAchat;
    p.prixVente = prixVente;
    return p;
}

// Turns a refusal into its code so that it can be compared like a value. An action that ends
// normally gives the marker text, which makes an absent refusal fail the comparison, and an
// exception of another type is not caught here.
QString codeDe(const std::function<void()>& action) {
    try {
        action();
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("<aucune erreur>");
}

} // namespace

TEST(LignePanier, AmountsCostAndQuantityText) {
    struct Cas {
        double quantite;
        double prixAchat;
        double prixVente;
        qint64 x2;
        double sousTotal;
        double cout;
        QString texte;
    };
    // The subtotal is rounded to a whole amount with halves going up: 1.5 x 25 = 37.5 gives 38 and
    // 0.5 x 25 = 12.5 gives 13. The cost keeps its fraction: 1.5 x 10.5 = 15.75. Prices of zero
    // are accepted.
    const QList<Cas> cas{
        {1.5, 10, 25, 3, 38, 15, QStringLiteral("1,5")},      {0.5, 10, 25, 1, 13, 5, QStringLiteral("0,5")},
        {1.5, 10.5, 25, 3, 38, 15.75, QStringLiteral("1,5")}, {2, 0, 0, 4, 0, 0, QStringLiteral("2")},
        {3, 100, 1500, 6, 4500, 300, QStringLiteral("3")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quantite);
        const LignePanier ligne = LignePanier::avecQuantite(produit(c.prixAchat, c.prixVente), c.quantite);
        EXPECT_EQ(ligne.quantiteX2.valeurX2, c.x2);
        EXPECT_DOUBLE_EQ(ligne.sousTotal(), c.sousTotal);
        EXPECT_DOUBLE_EQ(ligne.coutTotal(), c.cout);
        EXPECT_EQ(ligne.quantiteFormatee(), c.texte);
        // Given neither mode nor lots, a line starts on FEFO with an empty lot list.
        EXPECT_EQ(ligne.modeSelectionLots, ModeSelectionLots::fefo);
        EXPECT_TRUE(ligne.lotsSelectionnes.isEmpty());
    }
}

TEST(LignePanier, RefusesQuantitiesAndPricesItCannotCount) {
    const QString demi = QuantiteX2::codeNonMultipleDeDemi();
    const QString prix = QuantiteX2::codePrixInvalide();
    const double infini = std::numeric_limits<double>::infinity();
    // 0.3 doubled is 0.6, not a whole count of halves. -1 doubled is a whole number, -2, yet it is
    // refused with the same code, and so is infinity.
    EXPECT_EQ(codeDe([] { LignePanier::avecQuantite(produit(1, 1), 0.3); }), demi);
    EXPECT_EQ(codeDe([] { LignePanier::avecQuantite(produit(1, 1), -1); }), demi);
    EXPECT_EQ(codeDe([=] { LignePanier::avecQuantite(produit(1, 1), infini); }), demi);
    EXPECT_EQ(codeDe([] { LignePanier::avecQuantite(produit(1, 12.5), 1).sousTotal(); }), prix);
    EXPECT_EQ(codeDe([] { LignePanier::avecQuantite(produit(1, -25), 1).sousTotal(); }), prix);
    // The cost is asked for here because it is the amount that uses the purchase price; the sale
    // price of 25 is valid, so the code can come from nothing else.
    EXPECT_EQ(codeDe([] { LignePanier::avecQuantite(produit(-1, 25), 1).coutTotal(); }), prix);
    EXPECT_EQ(codeDe([=] { LignePanier::avecQuantite(produit(infini, 25), 1).coutTotal(); }), prix);
    // A given half-unit count is used as it is.
    EXPECT_EQ(LignePanier(produit(1, 25), QuantiteX2(5)).quantiteFormatee(), QStringLiteral("2,5"));
}

TEST(LignePanier, CopyKeepsAHandMadeLotChoiceOnlyWhileTheQuantityStays) {
    const QList<LotConsomme> choisis{{7, 2.0, QStringLiteral("L7"), std::nullopt}};
    const QList<LotConsomme> autres{{8, 2.0, QStringLiteral("L8"), std::nullopt}};
    const LignePanier ligne =
        LignePanier::avecQuantite(produit(10, 25), 2, ModeSelectionLots::manuel, choisis);

    // 2.0 is the quantity the line already has, 4 half units, so passing it does not count as a
    // change and the lots survive.
    const LignePanier meme = ligne.copyWith(2.0);
    EXPECT_EQ(meme.modeSelectionLots, ModeSelectionLots::manuel);
    EXPECT_EQ(meme.lotsSelectionnes, choisis);

    // From 4 to 5 half units the quantity changes, and that outweighs the mode and the lots passed
    // in the same call: both are dropped for FEFO.
    const LignePanier changee = ligne.copyWith(2.5, ModeSelectionLots::manuel, autres);
    EXPECT_EQ(changee.quantiteX2.valeurX2, 5);
    EXPECT_EQ(changee.modeSelectionLots, ModeSelectionLots::fefo);
    EXPECT_TRUE(changee.lotsSelectionnes.isEmpty());

    // An absent argument means "keep": the quantity and the manual mode stay while the lots are
    // replaced.
    const LignePanier nouveauxLots = ligne.copyWith(std::nullopt, std::nullopt, autres);
    EXPECT_EQ(nouveauxLots.modeSelectionLots, ModeSelectionLots::manuel);
    EXPECT_EQ(nouveauxLots.lotsSelectionnes, autres);
    EXPECT_EQ(texteModeSelectionLots(ModeSelectionLots::manuel), QStringLiteral("ModeSelectionLots.manuel"));
}

TEST(PrixLignePanier, PurchasePriceFirstThenSalePrice) {
    const double infini = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using E = ErreurPrixLignePanier;
    // Both prices must be finite and not negative, but just the sale price must be whole: 10.5
    // passes as a purchase price while 12.5 is refused as a sale price.
    const QList<std::tuple<double, double, std::optional<E>>> cas{
        {10.5, 25, std::nullopt},           {0, 0, std::nullopt},
        {10, 12.5, E::prixVenteInvalide},   {10, -5, E::prixVenteInvalide},
        {10, infini, E::prixVenteInvalide}, {10, nan, E::prixVenteInvalide},
        {-1, 12.5, E::coutAchatInvalide}, // both wrong: the purchase price is reported
        {infini, 25, E::coutAchatInvalide}, {nan, 25, E::coutAchatInvalide},
    };
    for (const auto& [achat, vente, attendu] : cas)
        EXPECT_EQ(verifierPrixLignePanier(produit(achat, vente)), attendu) << achat << " " << vente;

    EXPECT_EQ(
        messageErreurPrixLignePanier(produit(1, 12.5), E::prixVenteInvalide),
        QStringLiteral(
            "Le prix de vente de « Riz 5 kg » doit être un montant entier en FCFA, fini et non négatif."));
    // The apostrophe in "d’achat" is the typographic one; a straight one would fail the
    // comparison.
    EXPECT_EQ(messageErreurPrixLignePanier(produit(-1, 1), E::coutAchatInvalide),
              QStringLiteral("Le coût d’achat de « Riz 5 kg » est invalide."));
    EXPECT_EQ(texteErreurPrixLignePanier(E::coutAchatInvalide),
              QStringLiteral("ErreurPrixLignePanier.coutAchatInvalide"));
}

TEST(VenteRecords, HeaderLineAndLotReadTheirDefaults) {
    // A null value and an absent key are both covered: the null status becomes VALIDE, the null
    // date and the absent reference become empty texts, and the absent client name stays without a
    // value.
    const VenteGroupe vide =
        VenteGroupe::fromMap({{"id", 3LL}, {"statut", QVariant()}, {"dateVente", QVariant()}});
    EXPECT_EQ(vide.statut, QStringLiteral("VALIDE"));
    EXPECT_FALSE(vide.estAnnulee());
    EXPECT_EQ(vide.dateVente, QString());
    EXPECT_EQ(vide.reference, QString());
    EXPECT_EQ(vide.nombreArticles, 0);
    EXPECT_FALSE(vide.clientNom);

    // The cancellation date must come back as the text stored. Passed through a QDateTime, which
    // counts in milliseconds, the final microsecond would be lost.
    const VenteGroupe annulee = VenteGroupe::fromMap({{"id", 4LL},
                                                      {"reference", "HIST-4"},
                                                      {"montantTotal", 1500LL},
                                                      {"statut", "ANNULEE"},
                                                      {"dateAnnulation", "2026-03-06T09:00:00.000001"}});
    EXPECT_TRUE(annulee.estAnnulee());
    EXPECT_EQ(annulee.dateAnnulation, QStringLiteral("2026-03-06T09:00:00.000001"));
    EXPECT_EQ(annulee.reference, QStringLiteral("HIST-4"));
    EXPECT_DOUBLE_EQ(annulee.montantTotal, 1500);

    // With no half-unit count the line falls back on quantite, so 3 reads "3".
    const DetailVente ancienne =
        DetailVente::fromMap({{"quantite", 3LL}, {"quantiteX2", QVariant()}, {"suiviLots", 1LL}});
    EXPECT_EQ(ancienne.quantiteFormatee(), QStringLiteral("3"));
    EXPECT_TRUE(ancienne.suiviLots);
    // When both counts are present the half units win: 3 halves read "1,5", where quantite alone
    // would have given "2".
    const DetailVente demi =
        DetailVente::fromMap({{"quantite", 2LL}, {"quantiteX2", 3LL}, {"nomProduit", QVariant()}});
    EXPECT_EQ(demi.quantiteFormatee(), QStringLiteral("1,5"));
    EXPECT_EQ(demi.nomProduit, QString());
    EXPECT_FALSE(demi.suiviLots);

    // Null, empty and unreadable dates all end as no date, so a caller has one case to test
    // instead of an invalid date.
    for (const QVariant& date : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("bientôt"))})
        EXPECT_FALSE(
            DetailVenteLot::fromMap({{"venteDetailId", 1LL}, {"datePeremption", date}}).datePeremption);
    // A readable day is kept, while the null quantity reads 0 and the absent lot number reads as
    // an empty text.
    const DetailVenteLot lot = DetailVenteLot::fromMap(
        {{"venteDetailId", 1LL}, {"quantite", QVariant()}, {"datePeremption", "2026-04-01"}});
    EXPECT_EQ(lot.datePeremption->date(), QDate(2026, 4, 1));
    EXPECT_DOUBLE_EQ(lot.quantite, 0);
    EXPECT_EQ(lot.numeroLot, QString());
}
