/*
 * Checks how product and product code changes received from a server are written to the local
 * database. Each test builds a change through one helper, applies it inside a transaction and then
 * reads the tables back with SQL. Two product projections are compared: one built without the
 * stock service, which leaves stock alone, and one built with it, which can set the stock of a
 * first snapshot. Codes depend on products, so their test also fixes the order in which rows may
 * arrive and be deleted.
 */
#include "catalogue/projection_produits.h"
#include "core/enterprise_context_service.h"
#include "core/zelvan_exception.h"
#include "security/auth_session_notifier.h"
#include "stock/mouvement_stock_service.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Each test runs on the database supplied by the base fixture, with a fixed clock so that no
// result depends on the current time.
class ProjectionProduitsTest : public zelvan::test::ModeleDatabaseTest {
protected:
    void SetUp() override {
        // The results are dereferenced directly, so the model database must already hold at least
        // one company and one establishment.
        e = base.db().scalar(QStringLiteral("SELECT id FROM entreprises LIMIT 1"))->toLongLong();
        s = base.db().scalar(QStringLiteral("SELECT id FROM etablissements LIMIT 1"))->toLongLong();
    }
    // The entity type comes from the projection itself, so the same helper serves products and
    // codes. An exception thrown while applying leaves through the transaction and reaches the
    // test. The stock test passes appliquerStock as false for the snapshot case, where the row's
    // stock is taken, and leaves it true for later rows, whose stock is ignored.
    void appliquer(ProjectionEntrante& projection, const QString& id, QVariantMap data,
                   SyncOperation operation = SyncOperation::Update, bool appliquerStock = true) {
        SyncRemoteChange c;
        c.entityType = projection.typeEntite();
        c.entityId = id;
        c.serverVersion = 1;
        c.operation = operation;
        c.data = std::move(data);
        base.db().transaction(
            [&](DatabaseExecutor& t) { projection.appliquerDansTransaction(t, c, e, s, appliquerStock); });
    }
    SqlRow produit(const QString& syncId) {
        // Call this only for a product that exists, since the row found is dereferenced without a
        // check.
        return *base.db().firstRow(QStringLiteral("SELECT * FROM produits WHERE syncId = ?"), {syncId});
    }
    // The row carries values that belong to the sender: entrepriseId 999, id 4242 and a picture
    // path. They differ from anything local so that a copied one shows up. The syncId is always
    // P1, so the change must be applied under that id.
    static QVariantMap riz(const QString& nom, double prix, double stock) {
        return {{QStringLiteral("syncId"), QStringLiteral("P1")},
                {QStringLiteral("nom"), nom},
                {QStringLiteral("categorie"), QStringLiteral("Épicerie")},
                {QStringLiteral("prixAchat"), 800.0},
                {QStringLiteral("prixVente"), prix},
                {QStringLiteral("stock"), stock},
                {QStringLiteral("imagePath"), QStringLiteral("/autre/appareil/riz.png")},
                {QStringLiteral("entrepriseId"), 999},
                {QStringLiteral("id"), 4242}};
    }
    // Members are built in declaration order and several take references to earlier ones: the
    // context needs the session and the clock, the movements need the context, and the last
    // projection needs the movements. Moving a member up would hand over an object not yet built.
    qint64 e = 0, s = 0;
    ProjectionProduits produits;
    ProjectionCodesProduits codes;
    AuthSessionNotifier session;
    test::AutorisationsDeTest autorisations{{}};
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime)};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    MouvementStockService mouvements{base.helper(), contexte, autorisations, horloge};
    ProjectionProduits produitsAvecStock{mouvements, horloge};
};

TEST_F(ProjectionProduitsTest, AFirstSnapshotSetsTheServersStockOnceAndLaterRowsNeverMoveIt) {
    appliquer(produitsAvecStock, QStringLiteral("P1"), riz(QStringLiteral("Riz"), 1000, 12),
              SyncOperation::Update, false);
    // Stock is held twice, in units and in half units: 12 units received give stockX2 24 and stock
    // 12.0.
    EXPECT_EQ(produit(QStringLiteral("P1")).value(QStringLiteral("stockX2")).toLongLong(), 24);
    EXPECT_EQ(produit(QStringLiteral("P1")).value(QStringLiteral("stock")).toDouble(), 12.0);
    // Packs the count, type and quantity into one string. MAX stands for the single row's value as
    // long as the count is 1. With no row at all, MAX is NULL, the whole concatenation becomes
    // NULL and the comparison fails.
    const auto mouvementsDuRiz = [&] {
        return base.db()
            .scalar(
                QStringLiteral("SELECT COUNT(*) || ' ' || MAX(typeMouvement) || ' ' || MAX(quantite) FROM "
                               "mouvements_stock WHERE produitNom = 'Riz'"))
            ->toString();
    };
    EXPECT_EQ(mouvementsDuRiz(), QStringLiteral("1 ajustement_entree 12.0"));

    // A snapshot page pulled again sets the figure it already holds: no second movement.
    appliquer(produitsAvecStock, QStringLiteral("P1"), riz(QStringLiteral("Riz"), 1000, 12),
              SyncOperation::Update, false);
    EXPECT_EQ(mouvementsDuRiz(), QStringLiteral("1 ajustement_entree 12.0"));

    // Past the snapshot the product row carries no stock: only operations move it.
    appliquer(produitsAvecStock, QStringLiteral("P1"), riz(QStringLiteral("Riz"), 1000, 3));
    // Taking the row's stock of 3 would have given 6 half units; the 24 from the snapshot must
    // stay.
    EXPECT_EQ(produit(QStringLiteral("P1")).value(QStringLiteral("stockX2")).toLongLong(), 24);
}

TEST_F(ProjectionProduitsTest,
       AProductRowLandsAndUpdatesWithoutEverWritingItsStockEvenUnderARefusingTrigger) {
    // Only the stock primitive may move a product's stock: any other write of it fails here.
    base.db().execute(QStringLiteral("CREATE TRIGGER refus_stock BEFORE UPDATE OF stock, stockX2 ON produits "
                                     "BEGIN SELECT RAISE(ABORT, 'stock écrit'); END"));
    // The trigger watches updates, not inserts, so this first landing is checked by the zero stock
    // read below. SQLite fires an UPDATE OF trigger when the column is named in the SET list, even
    // if its value stays the same, so merely rewriting the old stock would fail too.
    appliquer(produits, QStringLiteral("P1"), riz(QStringLiteral("Riz"), 1000, 12));
    SqlRow ligne = produit(QStringLiteral("P1"));
    EXPECT_EQ(ligne.value(QStringLiteral("nom")).toString(), QStringLiteral("Riz"));
    EXPECT_EQ(ligne.value(QStringLiteral("stock")).toDouble(), 0.0) << "a new product starts at 0";
    EXPECT_EQ(ligne.value(QStringLiteral("stockX2")).toLongLong(), 0);
    EXPECT_EQ(ligne.value(QStringLiteral("entrepriseId")).toLongLong(), e)
        << "the sender's ids are never copied";
    EXPECT_NE(ligne.value(QStringLiteral("id")).toLongLong(), 4242);
    EXPECT_TRUE(ligne.value(QStringLiteral("imagePath")).isNull())
        << "the picture names a file of the sender";

    // The same syncId arrives again with a stock of 40. It must take the update path, where the
    // trigger is active, and the count of 1 below shows that no second row was inserted.
    appliquer(produits, QStringLiteral("P1"), riz(QStringLiteral("Riz parfumé"), 1100, 40));
    ligne = produit(QStringLiteral("P1"));
    EXPECT_EQ(ligne.value(QStringLiteral("nom")).toString(), QStringLiteral("Riz parfumé"));
    EXPECT_EQ(ligne.value(QStringLiteral("prixVente")).toDouble(), 1100.0);
    EXPECT_EQ(ligne.value(QStringLiteral("stock")).toDouble(), 0.0);
    EXPECT_EQ(
        base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM produits WHERE syncId = 'P1'"))->toLongLong(),
        1);
}

TEST_F(ProjectionProduitsTest, RefusedProductChangesWriteNothing) {
    struct Cas {
        const char* nom;
        QVariantMap data;
        QString message;
    };
    // The first key would close a quoted column name and drop the table if it were pasted into a
    // statement, which is why the table's existence is checked after the loop. In the second case
    // the change is addressed to P1 while its data says P2. In the third the name is made of
    // spaces only.
    const QList<Cas> cas{
        {"a key that is no column of the set",
         {{QStringLiteral("nom\"; DROP TABLE produits; --"), QStringLiteral("x")},
          {QStringLiteral("nom"), QStringLiteral("Riz")}},
         QStringLiteral("Payload distant contient des champs interdits.")},
        {"another sync id",
         {{QStringLiteral("syncId"), QStringLiteral("P2")}, {QStringLiteral("nom"), QStringLiteral("Riz")}},
         QStringLiteral("Identifiant distant incohérent.")},
        {"a blank name",
         {{QStringLiteral("nom"), QStringLiteral("  ")}},
         QStringLiteral("Nom distant obligatoire.")},
    };
    for (const Cas& c : cas) {
        try {
            appliquer(produits, QStringLiteral("P1"), c.data);
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << c.nom << ": accepted";
        } catch (const ZelvanException& erreur) {
            EXPECT_EQ(erreur.message(), c.message) << c.nom;
        }
    }
    EXPECT_TRUE(base.db().hasTable(QStringLiteral("produits")));
    EXPECT_EQ(
        base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM produits WHERE syncId = 'P1'"))->toLongLong(),
        0);
}

TEST_F(ProjectionProduitsTest, ACodeNeedsItsProductAndIsAttachedToItByItsSyncId) {
    // The code names its product by produitSyncId, because a local numeric id means nothing on
    // another device.
    const QVariantMap code{{QStringLiteral("syncId"), QStringLiteral("C1")},
                           {QStringLiteral("produitSyncId"), QStringLiteral("P1")},
                           {QStringLiteral("code"), QStringLiteral("6001234567890")},
                           {QStringLiteral("codeNormalise"), QStringLiteral("6001234567890")},
                           {QStringLiteral("typeCode"), QStringLiteral("EAN13")},
                           {QStringLiteral("estPrincipal"), 1},
                           {QStringLiteral("source"), QStringLiteral("FABRICANT")},
                           {QStringLiteral("actif"), 1},
                           {QStringLiteral("dateCreation"), QStringLiteral("2026-03-05T10:00:00")},
                           {QStringLiteral("dateModification"), QStringLiteral("2026-03-05T10:00:00")}};
    try {
        appliquer(codes, QStringLiteral("C1"), code);
        ADD_FAILURE() << "a code before its product";
    } catch (const ZelvanException& erreur) {
        EXPECT_EQ(erreur.message(), QStringLiteral("Dépendance produit distante absente."));
    }
    appliquer(produits, QStringLiteral("P1"), riz(QStringLiteral("Riz"), 1000, 0));
    appliquer(codes, QStringLiteral("C1"), code);
    // The stored produitId must be the local id that P1 received here, which proves the sync id
    // was resolved.
    EXPECT_EQ(base.db()
                  .scalar(QStringLiteral("SELECT produitId FROM codes_produits WHERE syncId = 'C1'"))
                  ->toLongLong(),
              produit(QStringLiteral("P1")).value(QStringLiteral("id")).toLongLong());

    // A product its code still names stays: the database refuses the delete.
    EXPECT_ANY_THROW(appliquer(produits, QStringLiteral("P1"), {}, SyncOperation::Delete));
    // Deletes carry no data: the entity id alone selects the row. The code goes first because it
    // is what held the product in place.
    appliquer(codes, QStringLiteral("C1"), {}, SyncOperation::Delete);
    appliquer(produits, QStringLiteral("P1"), {}, SyncOperation::Delete);
    appliquer(produits, QStringLiteral("P1"), {}, SyncOperation::Delete); // absent: no failure
    EXPECT_EQ(
        base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM produits WHERE syncId = 'P1'"))->toLongLong(),
        0);
}

} // namespace
