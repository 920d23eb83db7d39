// Purchases and cancellations pulled from the principal device, applied on a real database
// file inside one transaction.

#include "purchasing/projection_achat_entrante.h"
#include "sales/vente_fixture.h"
#include "sync/sync_failure.h"

#include <QJsonArray>
#include <QJsonObject>

namespace zelvan {
namespace {

using test::messageErreur;

// Rice at stock 10 and price 800, its lot "batch-riz" of 5.
class ProjectionAchatTest : public test::VenteTest {
protected:
    // The base fixture holds the database and helpers; both ids are kept because each test changes
    // this same product and lot.
    void SetUp() override {
        riz = produit(QStringLiteral("Riz"), 800, 1200, QStringLiteral("product-riz"), true);
        lotRiz =
            lot(riz, QStringLiteral("L-R"), QStringLiteral("batch-riz"), QStringLiteral("2027-01-01"), 800);
    }
    // The line's sync id comes from the stock after it: 11 gives "l-11", and a missing figure
    // gives "l-0". Two lines of one purchase therefore need different figures to stay distinct.
    static QJsonObject ligne(double quantite, std::optional<double> stockApres,
                             std::optional<double> coutApres, const QJsonArray& allocations = {}) {
        QJsonObject l{{"lineSyncId", QStringLiteral("l-%1").arg(stockApres.value_or(0))},
                      {"productSyncId", "product-riz"},
                      {"nomProduit", "Riz"},
                      {"quantite", quantite},
                      {"prixAchatUnitaire", 900},
                      {"sousTotal", 900 * quantite},
                      {"codeBarres", QJsonValue::Null}};
        // An omitted server figure leaves its key out of the JSON altogether, rather than sending
        // null or 0.
        if (stockApres)
            l.insert("serverStockAfter", *stockApres);
        if (coutApres)
            l.insert("serverAverageCostAfter", *coutApres);
        if (!allocations.isEmpty()) {
            l.insert("suiviLots", true);
            l.insert("lotAllocations", allocations);
        }
        return l;
    }
    // The last argument is the lot's absolute quantity once the purchase is in, not what is added.
    // The lot number repeats the sync id, so "batch-riz" arrives under another number than the
    // "L-R" given in SetUp.
    static QJsonObject allocation(const QString& lotSyncId, double quantite, double apres) {
        return {{"allocationSyncId", lotSyncId + "-a"},
                {"lotSyncId", lotSyncId},
                {"numeroLot", lotSyncId},
                {"quantite", quantite},
                {"dateEntree", "2026-03-05"},
                {"prixAchat", 900},
                {"serverQuantityAfter", apres}};
    }
    // The header stays at 1800 for 2 articles whatever the lines hold, which fits two lines of 1 x
    // 900 or one of 2 x 900. The reference equals the id, so a test wanting them to differ
    // overwrites it afterwards.
    static QVariantMap achat(const QString& id, const QJsonArray& lignes) {
        return QJsonObject{{"schema", "ZELVAN_PURCHASE_AGGREGATE"},
                           {"version", 1},
                           {"aggregateSyncId", id},
                           {"action", "purchase"},
                           {"dateAchat", "2026-03-05T11:00:00.000"},
                           {"reference", id},
                           {"fournisseurNom", "Grossiste"},
                           {"modePaiement", "ESPECES"},
                           {"montantTotal", 1800},
                           {"montantDecaisse", 1800},
                           {"resteAPayer", 0},
                           {"nombreArticles", 2},
                           {"lines", lignes}}
            .toVariantMap();
    }
    // Each call runs in a transaction of its own, with the entity id read back from the payload so
    // the two can't disagree. Passing false for stock plays a first snapshot, where the local
    // stock must stay as it is.
    void appliquer(const QVariantMap& d, bool stock = true) {
        SyncRemoteChange c;
        c.entityType = QStringLiteral("purchaseAggregate");
        c.entityId = d.value("aggregateSyncId").toString();
        c.data = d;
        db().transaction([&](DatabaseExecutor& txn) {
            projection.appliquerDansTransaction(txn, c, 1, 1, stock);
            return 0;
        });
    }
    // A missing row or an SQL NULL reads as an empty string, so a query that finds nothing fails
    // its comparison instead of crashing.
    QString texte(const QString& sql) { return db().scalar(sql).value_or(QVariant()).toString(); }

    ProjectionAchatEntrante projection{mouvements, caisse, horloge};
    qint64 riz = 0;
    qint64 lotRiz = 0;
};

TEST_F(ProjectionAchatTest, APurchaseTakesTheServersStockCostAndLotsOnce) {
    // Both lines are for the same rice, so the server's stock runs on from line to line: 10 + 1 =
    // 11, then 11 + 1 = 12. One lot exists here (5 + 1 = 6); the other has to be created.
    const QVariantMap a = achat("ACH-B1", {ligne(1, 11, 850, {allocation("batch-riz", 1, 6)}),
                                           ligne(1, 12, 850, {allocation("batch-neuf", 1, 1)})});
    appliquer(a);
    // The same aggregate arrives twice; the second pass must add nothing, which the row counts at
    // the end confirm.
    appliquer(a);

    // stockX2 counts half units, so 12 reads as 24. The price is the server's average cost of 850,
    // not the 900 paid on the lines.
    EXPECT_EQ(
        texte(
            "SELECT stock || ' ' || stockX2 || ' ' || prixAchat FROM produits WHERE syncId = 'product-riz'"),
        "12.0 24 850.0");
    // Each detail keeps its own before and after: the second line starts from the 11 and 850 left
    // by the first, not from the product's opening 10 and 800.
    EXPECT_EQ(
        texte("SELECT group_concat(ancienStock || ' ' || nouveauStock || ' ' || ancienPrixAchat || ' ' || "
              "nouveauPrixAchatMoyen) FROM details_achats"),
        "10.0 11.0 800.0 850.0,11.0 12.0 850.0 850.0");
    // Adding 0.0 forces a real number, so the text reads "6.0" whether the column holds an integer
    // or a real.
    EXPECT_EQ(texte("SELECT '' || (quantiteDisponible + 0.0) FROM lots WHERE syncId = 'batch-riz'"), "6.0");
    EXPECT_EQ(
        texte("SELECT (quantiteDisponible + 0.0) || ' ' || statut FROM lots WHERE syncId = 'batch-neuf'"),
        "1.0 actif");
    EXPECT_EQ(
        texte("SELECT group_concat(typeMouvement || ' ' || sens || ' ' || quantite || ' ' || motif) FROM "
              "mouvements_stock"),
        "achat entree 1.0 Achat synchronise,achat entree 1.0 Achat synchronise");
    EXPECT_EQ(compter("achats_groupes"), 1);
    EXPECT_EQ(compter("achats"), 2);
}

// With the same purchase but stock off, the product stays at 10 (20 halves) and 800, and the known
// lot stays at 5. The unknown lot is still created with its quantity of 1, and the movements are
// written with equal stock before and after.
TEST_F(ProjectionAchatTest, AFirstSnapshotWritesRowsAndNewLotsWithoutMovingStock) {
    appliquer(achat("ACH-B2", {ligne(1, 11, 850, {allocation("batch-riz", 1, 6)}),
                               ligne(1, 12, 850, {allocation("batch-neuf", 1, 1)})}),
              false);
    EXPECT_EQ(texte("SELECT stockX2 || ' ' || prixAchat FROM produits WHERE syncId = 'product-riz'"),
              "20 800.0");
    EXPECT_EQ(texte("SELECT '' || (quantiteDisponible + 0.0) FROM lots WHERE syncId = 'batch-riz'"), "5.0");
    EXPECT_EQ(texte("SELECT '' || (quantiteDisponible + 0.0) FROM lots WHERE syncId = 'batch-neuf'"), "1.0");
    EXPECT_EQ(texte("SELECT group_concat(stockAvant || ' ' || stockApres) FROM mouvements_stock"),
              "10.0 10.0,10.0 10.0");
}

TEST_F(ProjectionAchatTest, CancellationsAndRefusals) {
    appliquer(achat("ACH-B3", {ligne(2, 12, 850)}));
    // A cancellation has its own sync id and points to the purchase through
    // originalAggregateSyncId. Its line carries the stock after the reversal, 12 - 2 = 10, and no
    // average cost.
    QVariantMap annulation = achat("ANN-ACH-B3", {ligne(2, 10, std::nullopt)});
    annulation.insert("action", "cancellation");
    annulation.insert("originalAggregateSyncId", "ACH-B3");
    annulation.insert("reference", "ACH-B3");
    appliquer(annulation);
    EXPECT_EQ(texte("SELECT statut FROM achats_groupes"), "ANNULE");
    EXPECT_EQ(texte("SELECT stockX2 FROM produits WHERE syncId = 'product-riz'"), "20");

    // A fresh sync id keeps this copy from passing as the cancellation already applied; only the
    // purchase it points to is unknown.
    QVariantMap orpheline = annulation;
    orpheline.insert("aggregateSyncId", "ANN-X");
    orpheline.insert("originalAggregateSyncId", "ACH-absent");
    EXPECT_EQ(messageErreur([&] { appliquer(orpheline); }),
              "Achat d’origine de la compensation introuvable.");

    // Another purchase under a reference already held here.
    QVariantMap doublon = achat("ACH-autre", {ligne(1, 11, 850)});
    // The purchase holding ACH-B3 is cancelled by now, yet its reference still counts as taken.
    doublon.insert("reference", "ACH-B3");
    // The category has to be read from the exception, which a plain throw check can't do; reaching
    // the line after the call is itself a failure.
    try {
        appliquer(doublon);
        ADD_FAILURE() << "no conflict";
    } catch (const SyncFailure& e) {
        EXPECT_EQ(e.category(), SyncFailureCategory::BusinessConflict);
    }
    // Still one row: the cancellation changed the purchase's status instead of adding a group, and
    // both refusals left nothing behind.
    EXPECT_EQ(compter("achats_groupes"), 1);
}

// "Garder serveur" on a purchase of this device that the principal device refused: its stock,
// the lot it filled and its cash go back, and the purchase reads "ANNULE"; a stock sold since
// refuses the reversal whole.
TEST_F(ProjectionAchatTest, KeepServerTakesARefusedPurchaseBackOutOfStockLotsAndCash) {
    const qint64 caisseId = db().rawInsert(QStringLiteral(
        "INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, entrepriseId, "
        "etablissementId) VALUES ('2026-03-05T08:00:00', 10000, 10000, 'ouverte', 1, 1)"));
    // Stock goes from 10 to 12 and the lot from 5 to 7. These are the amounts the reversal must
    // take off again.
    QVariantMap local = achat("ACH-L1", {ligne(2, 12, std::nullopt, {allocation("batch-riz", 2, 7)})});
    appliquer(local);
    // As this device's own purchase paid it out of the register.
    db().rawInsert(
        QStringLiteral("INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, "
                       "reference, origine, entrepriseId, etablissementId) VALUES (?, '2026-03-05T11:00:00', "
                       "'sortie', 1800, 8200, 'ACH-L1', 'ACHAT', 1, 1)"),
        {caisseId});
    ASSERT_EQ(texte("SELECT stockX2 FROM produits WHERE syncId = 'product-riz'"), "24");
    ASSERT_EQ(texte("SELECT '' || (quantiteDisponible + 0.0) FROM lots WHERE syncId = 'batch-riz'"), "7.0");
    const auto garder = [&](const QVariantMap& d) {
        db().transaction([&](DatabaseExecutor& txn) {
            projection.garderServeurDansTransaction(txn, d.value("aggregateSyncId").toString(), d,
                                                    std::nullopt, 1, 1);
            return 0;
        });
    };
    garder(local);
    EXPECT_EQ(texte("SELECT stockX2 FROM produits WHERE syncId = 'product-riz'"), "20");
    EXPECT_EQ(texte("SELECT '' || (quantiteDisponible + 0.0) FROM lots WHERE syncId = 'batch-riz'"), "5.0");
    EXPECT_EQ(texte("SELECT statut FROM achats_groupes WHERE reference = 'ACH-L1'"), "ANNULE");
    // Counting entries as plus and the rest as minus, the 1800 paid out must be balanced: -1800 +
    // 1800 = 0. TOTAL returns a real, hence "0.0".
    EXPECT_EQ(texte("SELECT '' || TOTAL(CASE type WHEN 'entree' THEN montant ELSE -montant END) FROM "
                    "mouvements_caisse "
                    "WHERE reference = 'ACH-L1'"),
              "0.0");
    EXPECT_EQ(texte("SELECT COUNT(*) FROM mouvements_stock WHERE reference = 'ACH-L1' AND motif = '" +
                    ProjectionAchatEntrante::motifRefusServeur() + "'"),
              "1");
    // A repeated decision finds the purchase already reversed; a second withdrawal would have left
    // 8 units, or 16 halves.
    garder(local);
    EXPECT_EQ(texte("SELECT stockX2 FROM produits WHERE syncId = 'product-riz'"), "20") << "once only";

    // Sold since: taking the purchase out would go below zero, so nothing moves.
    QVariantMap vendu = achat("ACH-L2", {ligne(4, 14, std::nullopt)});
    appliquer(vendu);
    // Both stock columns are set together, 1 unit being 2 halves. Taking back 4 from 1 would give
    // -3, so status and stock must both stay as they are.
    db().execute(QStringLiteral("UPDATE produits SET stock = 1, stockX2 = 2 WHERE syncId = 'product-riz'"));
    EXPECT_ANY_THROW(garder(vendu));
    EXPECT_EQ(texte("SELECT statut FROM achats_groupes WHERE reference = 'ACH-L2'"), "VALIDE");
    EXPECT_EQ(texte("SELECT stockX2 FROM produits WHERE syncId = 'product-riz'"), "2");
}

} // namespace
} // namespace zelvan
