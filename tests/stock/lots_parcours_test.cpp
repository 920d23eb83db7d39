/*
 * Runs the stock services one after another on a single database and checks the rows each leaves
 * behind. A withdrawal is followed through product, lot, loss, movement and synchronisation rows;
 * then a lot is entered by hand; then a sale draws on three lots and is cancelled. Each stage uses
 * its own product, so quantities do not mix, but the tables are shared and some queries rely on
 * running before the next stage.
 */
#include "lots_fixture.h"

#include "core/database_connection.h"
#include "stock/fefo_lot_selection_strategy.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace zelvan;

namespace {
using LotsParcours = zelvan::test::LotsFixture;
}

// The whole road of this subsystem on one database file: a loss, a manual lot, and a sale's
// FEFO consumption undone by its cancellation.
TEST_F(LotsParcours, LossManualLotAndFefoRoundTripOnOneDatabaseFile) {
    ASSERT_TRUE(QFileInfo::exists(base.db().path()));

    // A lot-tracked product of 2.5 in one lot of 2.5, 2 withdrawn as destroyed.
    const qint64 yaourt = produit(QStringLiteral("Yaourt"), 2.5, true, 500, 5);
    // The lot's price of 700 differs from the product's purchase price of 100, so the loss value
    // below shows which one was used.
    const qint64 y1 =
        lot(yaourt, QStringLiteral("Y1"), 2.5, 30, QStringLiteral("2026-12-01T08:00:00.000"), 700);
    pertes.enregistrerRetrait(y1, 2, TypePerteStock::destruction, QStringLiteral("Casse"), {}, {});
    const SqlRow produitApres =
        ligne(QStringLiteral("SELECT stock, stockX2 FROM produits WHERE id = ?"), {yaourt});
    // 2.5 less 2 leaves 0.5, and the doubled column goes from 5 to 1. Product and lot must both
    // show it.
    EXPECT_DOUBLE_EQ(produitApres.value(QStringLiteral("stock")).toDouble(), 0.5);
    EXPECT_EQ(produitApres.value(QStringLiteral("stockX2")).toLongLong(), 1);
    EXPECT_DOUBLE_EQ(quantiteLot(y1), 0.5);
    EXPECT_EQ(statutLot(y1), QStringLiteral("actif"));
    const SqlRows lignesPertes = base.db().rawQuery(QStringLiteral("SELECT * FROM pertes_stock"));
    // An assertion that stops the test, since the next lines index row 0.
    ASSERT_EQ(lignesPertes.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^DES-\\d{16}$"))
                    .match(lignesPertes[0].value(QStringLiteral("reference")).toString())
                    .hasMatch());
    // Valued at the lot's own price: 2 x 700 = 1400.
    EXPECT_DOUBLE_EQ(lignesPertes[0].value(QStringLiteral("valeurPerte")).toDouble(), 2 * 700.0);
    EXPECT_EQ(lignesPertes[0].value(QStringLiteral("utilisateur")).toString(), QStringLiteral("Awa Test"));
    const SqlRow mouvement =
        ligne(QStringLiteral("SELECT * FROM mouvements_stock WHERE sourceType = 'perte_stock'"));
    EXPECT_DOUBLE_EQ(mouvement.value(QStringLiteral("stockAvant")).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(mouvement.value(QStringLiteral("stockApres")).toDouble(), 0.5);
    // The movement holds the size of the withdrawal in half units, 2 x 2 = 4, without a sign; the
    // synchronised adjustment below holds it signed, as -2.
    EXPECT_EQ(mouvement.value(QStringLiteral("quantiteX2")).toLongLong(), 4);
    // There is no filter here, so the query has to run while the loss is the only operation made
    // so far.
    const SqlRow agregat = ligne(QStringLiteral("SELECT action, variation FROM stock_adjustments_sync"));
    EXPECT_EQ(agregat.value(QStringLiteral("action")).toString(), QStringLiteral("loss"));
    EXPECT_DOUBLE_EQ(agregat.value(QStringLiteral("variation")).toDouble(), -2);

    // A manual lot "L1" of 12.
    const qint64 lait = produit(QStringLiteral("Lait"), 0);
    Lot saisi;
    saisi.produitId = lait;
    saisi.numeroLot = QStringLiteral("L1");
    saisi.quantiteDisponible = 12;
    saisi.dateEntree = maintenant();
    const Lot l1 = lots.ajouterLot(saisi);
    // "batch-" followed by a version 4 UUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^batch-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(ligne(QStringLiteral("SELECT syncId FROM lots WHERE id = ?"), {*l1.id})
                       .value(QStringLiteral("syncId"))
                       .toString())
            .hasMatch());
    const SqlRow entree =
        ligne(QStringLiteral("SELECT typeMouvement, motif FROM mouvements_stock WHERE sourceId = ? "
                             "AND sourceType = 'ajustement_lot'"),
              {*l1.id});
    EXPECT_EQ(entree.value(QStringLiteral("typeMouvement")).toString(), QStringLiteral("ajustement_entree"));
    EXPECT_EQ(entree.value(QStringLiteral("motif")).toString(),
              QStringLiteral("Création manuelle du lot L1"));

    // FEFO over A (10 days, 1), B (3 days, 2), C (no date, 5) for 4 units, then the sale's
    // cancellation.
    const qint64 the = produit(QStringLiteral("Thé"), 8);
    // Insertion order differs from expiry order: A comes first but B expires sooner.
    const qint64 a = lot(the, QStringLiteral("A"), 1, 10);
    const qint64 b = lot(the, QStringLiteral("B"), 2, 3);
    const qint64 c = lot(the, QStringLiteral("C"), 5, std::nullopt);
    qint64 venteId = 0;
    // Both ids are needed later: consumption is tied to the sale line, the cancellation to the
    // sale header.
    const qint64 ligneVente = vente(the, {4}, &venteId)[0];
    FefoLotSelectionStrategy fefo(lots);
    // Choosing and consuming share one transaction, so the quantities chosen from are those
    // consumed.
    base.db().transaction([&](DatabaseExecutor& tx) {
        const auto choix = fefo.selectionnerLots(tx, the, QStringLiteral("Thé"), {}, 4);
        lots.consommerAllocationsDansTransaction(tx, choix, ligneVente, 4);
    });
    // 8 held less 4 sold leaves 4, whichever lots supplied them.
    EXPECT_DOUBLE_EQ(quantiteLot(a) + quantiteLot(b) + quantiteLot(c), 4);
    base.db().transaction([&](DatabaseExecutor& tx) { lots.restaurerLotsDansTransaction(tx, venteId); });
    // Checked lot by lot, because a correct total of 8 could hide units returned to the wrong lot.
    EXPECT_DOUBLE_EQ(quantiteLot(a), 1);
    EXPECT_DOUBLE_EQ(quantiteLot(b), 2);
    EXPECT_DOUBLE_EQ(quantiteLot(c), 5);
}
