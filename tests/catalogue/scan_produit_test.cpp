/*
 * Checks the plain data of a scan: how a result becomes a history entry, how an entry is marked
 * cancelled, and when an action counts as having raised a quantity. A result and an optional
 * action go into the entry, and cancelling yields a new entry instead of altering the first.
 */
#include "catalogue/scan_produit.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

TEST(ScanProduit, AHistoryEntryCopiesTheResultAndIsMarkedCancelledByCopy) {
    Produit lait;
    lait.id = 7;
    lait.nom = QStringLiteral("Lait");
    const QDateTime date(QDate(2026, 3, 1), QTime(9, 30));
    const ResultatScanProduit resultat(QStringLiteral("4006381333931"), lait, StatutScanProduit::trouve,
                                       QStringLiteral("Lait trouvé."), date, SourceScanProduit::hid);
    EXPECT_FALSE(resultat.estDoublon) << "false unless told";

    const ActionScanProduit action{TypeActionScanProduit::incrementQuantite, 7, 2, 3};
    const EntreeHistoriqueScan entree = EntreeHistoriqueScan::depuisResultat(resultat, action, 3.0);
    EXPECT_EQ(entree.code, resultat.code);
    EXPECT_EQ(entree.source, SourceScanProduit::hid);
    EXPECT_EQ(entree.statut, StatutScanProduit::trouve);
    EXPECT_EQ(entree.message, resultat.message);
    EXPECT_EQ(entree.date, date);
    ASSERT_TRUE(entree.produit.has_value());
    EXPECT_EQ(entree.produit->id, 7);
    ASSERT_TRUE(entree.action.has_value());
    EXPECT_EQ(entree.action->quantiteApres, 3);
    EXPECT_EQ(entree.quantiteApres, 3.0);
    EXPECT_FALSE(entree.annule);

    const EntreeHistoriqueScan annulee = entree.copyWith(true);
    EXPECT_TRUE(annulee.annule);
    EXPECT_EQ(annulee.code, entree.code);
    EXPECT_EQ(annulee.quantiteApres, entree.quantiteApres);
    // Action and final quantity can be left out, for a read that changed no stock; the entry then
    // holds no action at all.
    EXPECT_FALSE(EntreeHistoriqueScan::depuisResultat(resultat).action.has_value());
}

TEST(ScanProduit, AnActionRaisedTheQuantityOnlyWhenItGrewByANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Cas {
        double avant, apres;
        bool attendu;
    };
    // Equal or lower quantities do not count as a rise, and half a unit does: 0 to 0.5 is true, 2
    // to 1.5 false. A comparison with NaN is false on either side, so a quantity that is not a
    // number never passes for growth.
    for (const Cas& cas : {Cas{1, 2, true}, Cas{2, 2, false}, Cas{2, 1.5, false}, Cas{0, 0.5, true},
                           Cas{nan, 1, false}, Cas{1, nan, false}}) {
        const ActionScanProduit action{TypeActionScanProduit::ajoutLigne, 1, cas.avant, cas.apres};
        EXPECT_EQ(action.aAugmenteLaQuantite(), cas.attendu) << cas.avant << " -> " << cas.apres;
    }
}
