/*
 * Checks the read side of the sale service: the count, the history with its limit, one customer's
 * history and the lines of a sale. Tests fill the database through the helpers inherited from
 * test::VenteTest, then query the inherited ventes service. Cancelled sales stay in both histories
 * but leave the count, and rows of another establishment are kept out of the count and the
 * details.
 */
#include "sales/vente_fixture.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

class VenteServiceTest : public test::VenteTest {};

} // namespace

// Of four sales one is cancelled and one belongs to establishment B, so 4 - 1 - 1 = 2 are counted.
TEST_F(VenteServiceTest, CountLeavesOutCancelledSalesAndOtherEstablishments) {
    const qint64 autre = etablissement(QStringLiteral("B"));
    vente(QStringLiteral("VTE-1"), std::nullopt, 100);
    vente(QStringLiteral("VTE-2"), std::nullopt, 100);
    vente(QStringLiteral("VTE-3"), std::nullopt, 100, QStringLiteral("ESPECES"), QStringLiteral("ANNULEE"));
    vente(QStringLiteral("VTE-4"), std::nullopt, 100, QStringLiteral("ESPECES"), QStringLiteral("VALIDE"),
          date(), autre);
    EXPECT_EQ(ventes.compterVentes(), 2);
}

TEST_F(VenteServiceTest, HistoryNewestFirstWithCancelledOnesAndALimit) {
    // The insertion order is 1, 3, 2 by date, so a result sorted by id instead of date would fail.
    vente(QStringLiteral("VTE-1"), std::nullopt, 100, QStringLiteral("ESPECES"), QStringLiteral("VALIDE"),
          QStringLiteral("2026-03-01T09:00:00.000000"));
    vente(QStringLiteral("VTE-3"), std::nullopt, 300, QStringLiteral("ESPECES"), QStringLiteral("ANNULEE"),
          QStringLiteral("2026-03-03T09:00:00.000000"));
    vente(QStringLiteral("HIST-2"), std::nullopt, 200, QVariant(), QStringLiteral("VALIDE"),
          QStringLiteral("2026-03-02T09:00:00.000000"));
    const auto toutes = ventes.recupererHistoriqueVentes();
    ASSERT_EQ(toutes.size(), 3);
    EXPECT_EQ(toutes[0].reference, QStringLiteral("VTE-3"));
    EXPECT_TRUE(toutes[0].estAnnulee());
    EXPECT_EQ(toutes[1].reference, QStringLiteral("HIST-2"));
    EXPECT_FALSE(toutes[1].modePaiement);
    EXPECT_EQ(toutes[2].reference, QStringLiteral("VTE-1"));

    // The limit cuts after the sorting and counts cancelled sales too: 2 keeps VTE-3 and HIST-2. A
    // limit of 0 means no rows, not the absence of a limit.
    const auto deux = ventes.recupererHistoriqueVentes(2);
    ASSERT_EQ(deux.size(), 2);
    EXPECT_EQ(deux[1].reference, QStringLiteral("HIST-2"));
    EXPECT_TRUE(ventes.recupererHistoriqueVentes(0).isEmpty());
}

// The customer's history, read where the sales live.
TEST_F(VenteServiceTest, CustomerHistoryNewestFirstWithCancelledOnes) {
    const qint64 ngo = client(QStringLiteral("Ngo"), QStringLiteral("client-ngo"));
    const qint64 autre = client(QStringLiteral("Fall"), QStringLiteral("client-fall"));
    vente(QStringLiteral("VTE-1"), ngo, 1000, QStringLiteral("ESPECES"), QStringLiteral("VALIDE"),
          QStringLiteral("2026-03-01T09:00:00.000000"));
    vente(QStringLiteral("VTE-2"), ngo, 2500, QStringLiteral("ESPECES"), QStringLiteral("VALIDE"),
          QStringLiteral("2026-03-04T09:00:00.000000"));
    vente(QStringLiteral("VTE-3"), ngo, 9000, QStringLiteral("ESPECES"), QStringLiteral("ANNULEE"),
          QStringLiteral("2026-03-05T09:00:00.000000"));
    // One sale of another customer and one without a customer: neither may appear in the result.
    vente(QStringLiteral("VTE-4"), autre, 500);
    vente(QStringLiteral("VTE-5"), std::nullopt, 500);
    const auto historique = ventes.recupererHistoriqueVentesClient(ngo);
    ASSERT_EQ(historique.size(), 3);
    EXPECT_EQ(historique.first().reference, QStringLiteral("VTE-3"));
    EXPECT_TRUE(historique.first().estAnnulee());
    EXPECT_EQ(historique[1].reference, QStringLiteral("VTE-2"));
    EXPECT_FALSE(historique.last().estAnnulee());
}

TEST_F(VenteServiceTest, DetailsOfASaleInTheActiveContextOnly) {
    const qint64 autre = etablissement(QStringLiteral("B"));
    const qint64 simple = produit(QStringLiteral("Sel"), 10, 25, QStringLiteral("product-s"));
    const qint64 suivi = produit(QStringLiteral("Lait"), 10, 25, QStringLiteral("product-l"), true);
    const qint64 ici = vente(QStringLiteral("VTE-1"), std::nullopt, 100);
    // The doubled quantity 3 stands for 1.5 units: 1.5 x 25 = 37.5, given here as 38, and shown as
    // 1,5 rather than the whole 2. The next line has no doubled quantity, so its plain 3 is used.
    detail(ici, suivi, QStringLiteral("Lait"), 3, 2, 10, 25, 38);
    detail(ici, simple, QStringLiteral("Sel"), QVariant(), 3, 10, 25, 75);
    const qint64 ailleurs = vente(QStringLiteral("VTE-2"), std::nullopt, 100, QStringLiteral("ESPECES"),
                                  QStringLiteral("VALIDE"), date(), autre);
    detail(ailleurs, simple, QStringLiteral("Sel"), 2, 1, 10, 25, 25);

    const auto lignes = ventes.recupererDetailsVente(ici);
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[0].nomProduit, QStringLiteral("Lait"));
    EXPECT_TRUE(lignes[0].suiviLots);
    EXPECT_EQ(lignes[0].quantiteFormatee(), QStringLiteral("1,5"));
    EXPECT_EQ(lignes[1].quantiteFormatee(), QStringLiteral("3"));
    EXPECT_FALSE(lignes[1].suiviLots);
    // A sale of another establishment gives an empty list, not an exception.
    EXPECT_TRUE(ventes.recupererDetailsVente(ailleurs).isEmpty());
}
