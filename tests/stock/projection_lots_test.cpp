/*
 * Applies pulled "batch" changes to the lots table and checks which columns the incoming row may
 * set. Each call to appliquer() wraps one change in its own transaction, and the result is read
 * back from the database by sync id. In the normal flow the descriptive fields land but quantity
 * and status are left alone; with appliquerStock set to false, as for a first snapshot, the
 * server's quantity is taken too. The product must already exist locally, since the change names
 * it by sync id and the lot stores its row id.
 */
#include "core/zelvan_exception.h"
#include "stock/projection_lots.h"
#include "support/horloge_fixe.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

class ProjectionLotsTest : public zelvan::test::ModeleDatabaseTest {
protected:
    // The ids are read from the database prepared by the base fixture. The product starts at stock
    // 0 with lot tracking on, and its sync id P1 is the one the incoming lots refer to.
    void SetUp() override {
        e = base.db().scalar(QStringLiteral("SELECT id FROM entreprises LIMIT 1"))->toLongLong();
        s = base.db().scalar(QStringLiteral("SELECT id FROM etablissements LIMIT 1"))->toLongLong();
        produitId = base.db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, syncId, entrepriseId, "
                "etablissementId, suiviLots) VALUES ('Lait', 'Frais', 500, 700, 0, 'P1', ?, ?, 1)"),
            {e, s});
    }
    // The change targets lot L1 whatever the data says, so a deletion can be sent with an empty
    // map. Leaving appliquerStock at true stands for an ordinary change received after the
    // snapshot.
    void appliquer(const QVariantMap& data, SyncOperation operation = SyncOperation::Update,
                   bool appliquerStock = true) {
        SyncRemoteChange c;
        c.entityType = QStringLiteral("batch");
        c.entityId = QStringLiteral("L1");
        c.serverVersion = 1;
        c.operation = operation;
        c.data = data;
        base.db().transaction(
            [&](DatabaseExecutor& t) { lots.appliquerDansTransaction(t, c, e, s, appliquerStock); });
    }
    // Dereferences the row without checking it, so L1 must exist when this is called; the check
    // after a deletion queries the table directly instead.
    SqlRow lot() { return *base.db().firstRow(QStringLiteral("SELECT * FROM lots WHERE syncId = 'L1'")); }
    qint64 e = 0, s = 0, produitId = 0;
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime)};
    // Declared after horloge because members are initialised in declaration order and this one is
    // built from it.
    ProjectionLots lots{horloge};
};

TEST_F(ProjectionLotsTest, ALotsOwnFieldsLandWhileItsQuantityAndStatusStayWithTheLotPrimitive) {
    // The trigger aborts an UPDATE that names one of these three columns, even if it writes back
    // the same value. Comparing the figures afterwards would miss such a write. Insertion is not
    // covered by the trigger, so the values of a new row are checked separately below.
    base.db().execute(QStringLiteral(
        "CREATE TRIGGER refus_quantite BEFORE UPDATE OF quantiteDisponible, "
        "quantiteDisponibleX2, statut ON lots BEGIN SELECT RAISE(ABORT, 'quantité écrite'); END"));
    // Sends 30 units together with the status "epuise", both different from what a new local lot
    // gets, so a leak of either one would show.
    QVariantMap data{{QStringLiteral("syncId"), QStringLiteral("L1")},
                     {QStringLiteral("produitSyncId"), QStringLiteral("P1")},
                     {QStringLiteral("numeroLot"), QStringLiteral("A-01")},
                     {QStringLiteral("quantiteDisponible"), 30.0},
                     {QStringLiteral("statut"), QStringLiteral("epuise")},
                     {QStringLiteral("dateEntree"), QStringLiteral("2026-03-01")},
                     {QStringLiteral("datePeremption"), QStringLiteral("2026-06-01")},
                     {QStringLiteral("prixAchat"), 450.0},
                     {QStringLiteral("dateCreation"), QStringLiteral("2026-03-01T08:00:00")},
                     {QStringLiteral("dateModification"), QStringLiteral("2026-03-01T08:00:00")}};
    appliquer(data);
    SqlRow ligne = lot();
    // The product's sync id has been resolved to the local row id.
    EXPECT_EQ(ligne.value(QStringLiteral("produitId")).toLongLong(), produitId);
    EXPECT_EQ(ligne.value(QStringLiteral("numeroLot")).toString(), QStringLiteral("A-01"));
    // A new lot starts empty and active: the 30 units have to come through stock movements, not
    // through this row.
    EXPECT_EQ(ligne.value(QStringLiteral("quantiteDisponible")).toDouble(), 0.0);
    EXPECT_EQ(ligne.value(QStringLiteral("statut")).toString(), QStringLiteral("actif"));

    // An update carries only what changed; the rest keeps its local value.
    appliquer({{QStringLiteral("produitSyncId"), QStringLiteral("P1")},
               {QStringLiteral("datePeremption"), QStringLiteral("2026-07-01")},
               {QStringLiteral("quantiteDisponible"), 99.0}});
    ligne = lot();
    EXPECT_EQ(ligne.value(QStringLiteral("datePeremption")).toString(), QStringLiteral("2026-07-01"));
    EXPECT_EQ(ligne.value(QStringLiteral("numeroLot")).toString(), QStringLiteral("A-01"));
    // The second change had no purchase price, and the missing key did not reset the stored one.
    EXPECT_EQ(ligne.value(QStringLiteral("prixAchat")).toDouble(), 450.0);
    EXPECT_EQ(ligne.value(QStringLiteral("quantiteDisponible")).toDouble(), 0.0);

    // The lot is found by the entity id alone, as the data carries no syncId.
    appliquer({}, SyncOperation::Delete);
    EXPECT_FALSE(base.db().firstRow(QStringLiteral("SELECT 1 FROM lots WHERE syncId = 'L1'")));
}

TEST_F(ProjectionLotsTest, ALotOfAnUnknownProductIsRefused) {
    try {
        appliquer({{QStringLiteral("produitSyncId"), QStringLiteral("P9")},
                   {QStringLiteral("numeroLot"), QStringLiteral("A")}});
        // Reached only if no exception came; without it, an accepted lot would let the test pass
        // silently.
        ADD_FAILURE() << "accepted";
    } catch (const ZelvanException& erreur) {
        EXPECT_EQ(erreur.message(), QStringLiteral("Dépendance produit distante absente."));
    }
}

} // namespace

TEST_F(ProjectionLotsTest, AFirstSnapshotGivesTheLotTheServersQuantityThroughTheLotPrimitive) {
    const QVariantMap data{{QStringLiteral("syncId"), QStringLiteral("L1")},
                           {QStringLiteral("produitSyncId"), QStringLiteral("P1")},
                           {QStringLiteral("numeroLot"), QStringLiteral("A-01")},
                           {QStringLiteral("quantiteDisponible"), 30.0},
                           {QStringLiteral("dateEntree"), QStringLiteral("2026-03-01")},
                           {QStringLiteral("dateCreation"), QStringLiteral("2026-03-01T08:00:00")},
                           {QStringLiteral("dateModification"), QStringLiteral("2026-03-01T08:00:00")}};
    // False here means the stock effects are not applied separately, so the row's own quantity has
    // to set the lot.
    appliquer(data, SyncOperation::Update, false);
    EXPECT_EQ(lot().value(QStringLiteral("quantiteDisponible")).toDouble(), 30.0);
    // The X2 column holds twice the quantity as an integer, so 30 units give 60.
    EXPECT_EQ(lot().value(QStringLiteral("quantiteDisponibleX2")).toLongLong(), 60);
    EXPECT_EQ(lot().value(QStringLiteral("statut")).toString(), QStringLiteral("actif"));

    // The same snapshot page applied again (a resumed pull) sets, never adds.
    appliquer(data, SyncOperation::Update, false);
    // Adding instead of setting would give 120 here.
    EXPECT_EQ(lot().value(QStringLiteral("quantiteDisponibleX2")).toLongLong(), 60);

    // After the snapshot, the row's figure no longer moves the lot.
    QVariantMap apres = data;
    // If this figure were still taken, the doubled quantity would drop to 10.
    apres.insert(QStringLiteral("quantiteDisponible"), 5.0);
    appliquer(apres);
    // Only the appliquerStock argument differs from the snapshot calls, apart from the figure
    // itself, so that flag alone decides whether the quantity is used.
    EXPECT_EQ(lot().value(QStringLiteral("quantiteDisponibleX2")).toLongLong(), 60);
}
