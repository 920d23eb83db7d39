// Every stock and lot effect of the pulled aggregates, and of "Garder serveur" on this device's
// own ones, goes through the stock and lot primitives: triggers refuse any other statement
// that writes a product's stock or a lot's quantity or status, and each projection still lands.

#include "catalogue/produit.h"
#include "inventory/projection_inventaire_entrante.h"
#include "purchasing/projection_achat_entrante.h"
#include "sales/ligne_panier.h"
#include "sales/projection_vente_entrante.h"
#include "stock/projections_stock_entrantes.h"
#include "support/ecriture_par_primitive.h"
#include "vente_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvan {
namespace {

// Fixture with two products, one lot, an open till and a logged-in seller, all in enterprise 1 and
// establishment 1. The starting stock is 10 units of each product and 5 units in lot L-A, which
// etat() shows doubled. The projections under test share the fixture's movement, sales, till and
// clock objects, so a pulled aggregate and a local sale act on the same database.
class ProjectionsPrimitivesTest : public test::VenteTest {
protected:
    // The surveillance object is made once, before the first SetUp of the suite runs, and released
    // after the last test; SetUp then relies on it being in place when it installs the triggers.
    static void SetUpTestSuite() { surveillance = std::make_unique<test::PrimitivesSurveillees>(); }
    static void TearDownTestSuite() { surveillance.reset(); }

    void SetUp() override {
        // The user row needs an existing role, and the lowest id is taken instead of a fixed
        // number. The result is dereferenced directly, so the roles table must already hold a row
        // here.
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        const qint64 utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-test', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, ?)"),
            {roleId, date()});
        // The session carries the id of the user just inserted and the right to create sales,
        // because the sale recorded locally near the end of the test runs under it.
        session.setValue(test::sessionDeTest(1, {1}, {QStringLiteral("ventes.creer")}, utilisateurId));
        definirMode(QStringLiteral("hybride"));
        // The sync ids given here are what the payloads quote as productSyncId. Lait is the
        // product with lot L-A below; Savon has none, so the adjustment, the count and the local
        // sale move its stock without touching a lot.
        savon = produit(QStringLiteral("Savon"), 600, 1500, QStringLiteral("product-savon"));
        lait = produit(QStringLiteral("Lait"), 400, 1000, QStringLiteral("product-lait"), true);
        lotA = lot(lait, QStringLiteral("L-A"), QStringLiteral("batch-a"), QStringLiteral("2027-03-20"), 400);
        // An open till holding 10000 stands ready for the cash (ESPECES) operations of the test,
        // among them a purchase that pays out 1200.
        db().rawInsert(
            QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                           "entrepriseId, etablissementId) VALUES (?, 10000, 10000, 'ouverte', 1, 1)"),
            {date()});
        // Comes last, so that the rows above are in place before bare writes start being refused.
        // Moved higher, it could reject the setup's own inserts.
        test::PrimitivesSurveillees::refuserHorsPrimitives(db());
    }

    // Wraps the payload as a first-version creation and applies it in a transaction of its own, so
    // the etat() that follows reads committed rows. An exception from the projection leaves
    // through here and fails the test. The 0 returned by the lambda is not used.
    void appliquer(ProjectionEntrante& p, const QString& type, const QString& id, const QJsonObject& d) {
        SyncRemoteChange c;
        c.entityType = type;
        c.entityId = id;
        c.operation = SyncOperation::Create;
        c.serverVersion = 1;
        c.data = d.toVariantMap();
        db().transaction([&](DatabaseExecutor& txn) {
            p.appliquerDansTransaction(txn, c, 1, 1, true);
            return 0;
        });
    }
    // Puts the whole stock picture in one string so that a single comparison also catches a change
    // on a row that should not have moved. Quantities are in half units: "20 16 | 6 actif" reads
    // as Savon 10, Lait 8, then lot L-A with 3 left and active. The ordered inner selects fix the
    // sequence by id, which group_concat alone does not promise. With no lot at all the
    // concatenation would be NULL and the text empty.
    QString etat() {
        return db()
            .scalar(QStringLiteral(
                "SELECT (SELECT group_concat(stockX2, ' ') FROM (SELECT stockX2 FROM produits ORDER "
                "BY id)) || ' | ' || (SELECT group_concat(quantiteDisponibleX2 || ' ' || statut, "
                "' ') FROM (SELECT * FROM lots ORDER BY id))"))
            ->toString();
    }

    static inline std::unique_ptr<test::PrimitivesSurveillees> surveillance;
    // Member initialisers run after the base class is built and before SetUp, so the projections
    // can take the base's services here, but no database row of this fixture exists yet at that
    // point.
    ProjectionVenteEntrante ventesEntrantes{mouvements, ventes, horloge};
    ProjectionAchatEntrante achatsEntrants{mouvements, caisse, horloge};
    ProjectionAjustementEntrante ajustementsEntrants{mouvements, horloge};
    ProjectionInventaireEntrante inventairesEntrants{mouvements, horloge};
    qint64 savon = 0;
    qint64 lait = 0;
    qint64 lotA = 0;
};

// One chain of operations on one database: each expected state starts from what the step before
// left, so removing or reordering a step shifts the figures after it.
TEST_F(ProjectionsPrimitivesTest, EveryPulledAggregateAndEveryReversalMovesStockThroughThePrimitives) {
    // The triggers hold: a bare write is refused.
    EXPECT_ANY_THROW(db().execute(QStringLiteral("UPDATE produits SET stock = 1, stockX2 = 2")));
    // SQLite triggers fire per row, so this check needs a lot to exist; L-A from SetUp is the row
    // that sets it off.
    EXPECT_ANY_THROW(db().execute(QStringLiteral("UPDATE lots SET quantiteDisponible = 1")));

    // The line agrees with itself and with the starting stock: 2 units at 1000 make 2000, less 2 x
    // 400 of cost leaves 1200. The server figures are the values after the sale: 10 - 2 = 8 for
    // the product and 5 - 2 = 3 for the lot.
    const QJsonObject ligneLait{{"lineSyncId", "l-1"},
                                {"productSyncId", "product-lait"},
                                {"nomProduit", "Lait"},
                                {"quantite", 2},
                                {"quantiteX2", 4},
                                {"prixAchatUnitaire", 400},
                                {"prixVenteUnitaire", 1000},
                                {"sousTotal", 2000},
                                {"beneficeLigne", 1200},
                                {"codeBarres", QJsonValue::Null},
                                {"serverStockAfter", 8},
                                {"lotAllocations", QJsonArray{QJsonObject{{"allocationSyncId", "a-1"},
                                                                          {"lotSyncId", "batch-a"},
                                                                          {"numeroLot", "L-A"},
                                                                          {"quantite", 2},
                                                                          {"serverQuantityAfter", 3}}}}};
    QJsonObject vente{{"schema", "ZELVAN_SALE_AGGREGATE"},
                      {"version", 1},
                      {"aggregateSyncId", "VTE-B-1"},
                      {"action", "sale"},
                      {"dateVente", "2026-03-05T11:00:00.000"},
                      {"reference", "VTE-B-1"},
                      {"clientNom", QJsonValue::Null},
                      {"modePaiement", "ESPECES"},
                      {"montantTotal", 2000},
                      {"coutTotal", 800},
                      {"benefice", 1200},
                      {"nombreArticles", 2},
                      {"lines", QJsonArray{ligneLait}}};
    appliquer(ventesEntrantes, "saleAggregate", "VTE-B-1", vente);
    // Two units are four half units: Lait goes from 20 to 16 and its lot from 10 to 6, while Savon
    // keeps 20.
    EXPECT_EQ(etat(), QStringLiteral("20 16 | 6 actif"));

    // The cancellation repeats the sale with its own id and a link to the original. Quantities and
    // amounts stay positive; the action is what makes it a return.
    QJsonObject annulation = vente;
    annulation["aggregateSyncId"] = "VTE-B-1-annulation";
    annulation["action"] = "cancellation";
    annulation["originalAggregateSyncId"] = "VTE-B-1";
    QJsonObject ligneRetour = ligneLait;
    ligneRetour["serverStockAfter"] = 10;
    // QJson containers are values, so this is a detached copy: it is changed, placed in a new
    // array and set on the copied line, and ligneLait keeps the sale's figures.
    QJsonObject allocationRetour = ligneLait["lotAllocations"].toArray()[0].toObject();
    allocationRetour["serverQuantityAfter"] = 5;
    ligneRetour["lotAllocations"] = QJsonArray{allocationRetour};
    annulation["lines"] = QJsonArray{ligneRetour};
    appliquer(ventesEntrantes, "saleAggregate", "VTE-B-1-annulation", annulation);
    // The four half units come back on both sides, 16 + 4 and 6 + 4, which restores the starting
    // state.
    EXPECT_EQ(etat(), QStringLiteral("20 20 | 10 actif"));

    // Three units at 400, paid in full, bring a batch id this device does not hold yet, so the
    // projection has to create the lot. The payload is kept in a constant because the last step
    // passes it again to undo the purchase.
    const QJsonObject achat{
        {"schema", "ZELVAN_PURCHASE_AGGREGATE"},
        {"version", 1},
        {"aggregateSyncId", "ACH-B-1"},
        {"action", "purchase"},
        {"dateAchat", "2026-03-05T12:00:00.000"},
        {"reference", "ACH-B-1"},
        {"fournisseurNom", "Grossiste"},
        {"modePaiement", "ESPECES"},
        {"montantTotal", 1200},
        {"montantDecaisse", 1200},
        {"resteAPayer", 0},
        {"nombreArticles", 3},
        {"lines",
         QJsonArray{QJsonObject{{"lineSyncId", "la-1"},
                                {"productSyncId", "product-lait"},
                                {"nomProduit", "Lait"},
                                {"quantite", 3},
                                {"prixAchatUnitaire", 400},
                                {"sousTotal", 1200},
                                {"codeBarres", QJsonValue::Null},
                                {"suiviLots", true},
                                {"serverStockAfter", 13},
                                {"serverAverageCostAfter", 400},
                                {"lotAllocations", QJsonArray{QJsonObject{{"allocationSyncId", "n-1"},
                                                                          {"lotSyncId", "batch-neuf"},
                                                                          {"numeroLot", "L-N"},
                                                                          {"quantite", 3},
                                                                          {"dateEntree", "2026-03-05"},
                                                                          {"prixAchat", 400},
                                                                          {"serverQuantityAfter", 3}}}}}}}};
    appliquer(achatsEntrants, "purchaseAggregate", "ACH-B-1", achat);
    // Lait gains six half units, and the new lot is listed second because its id is higher than
    // that of L-A.
    EXPECT_EQ(etat(), QStringLiteral("20 26 | 10 actif 6 actif"));

    // Takes 4 units off Savon against a reference of 10, so 6 remain, shown as 12.
    appliquer(ajustementsEntrants, "stockAdjustmentAggregate", "ADJ-B-1",
              QJsonObject{{"schema", "ZELVAN_STOCK_ADJUSTMENT_AGGREGATE"},
                          {"version", 1},
                          {"aggregateSyncId", "ADJ-B-1"},
                          {"action", "adjustment"},
                          {"reference", "ADJ-B-1"},
                          {"productSyncId", "product-savon"},
                          {"referenceStock", 10},
                          {"delta", -4},
                          {"reason", "Casse"},
                          {"occurredAt", "2026-03-05T13:00:00.000"}});
    EXPECT_EQ(etat(), QStringLiteral("12 26 | 10 actif 6 actif"));

    // The count finds 5 where 6 were expected; the delta of -1 brings Savon from 12 to 10 half
    // units.
    appliquer(inventairesEntrants, "inventoryAggregate", "INV-B-1",
              QJsonObject{{"schema", "ZELVAN_INVENTORY_AGGREGATE"},
                          {"version", 1},
                          {"aggregateSyncId", "INV-B-1"},
                          {"action", "close"},
                          {"reference", "INV-2026-000001"},
                          {"openedAt", "2026-03-05T14:00:00.000"},
                          {"closedAt", "2026-03-05T14:30:00.000"},
                          {"user", "Awa"},
                          {"lines", QJsonArray{QJsonObject{{"lineSyncId", "i-1"},
                                                           {"productSyncId", "product-savon"},
                                                           {"productName", "Savon"},
                                                           {"referenceStock", 6},
                                                           {"countedStock", 5},
                                                           {"delta", -1}}}}});
    EXPECT_EQ(etat(), QStringLiteral("10 26 | 10 actif 6 actif"));

    // This device's own sale, then "Garder serveur" on it: recorded and reversed through the
    // primitives too.
    horloge.avancer(1000);
    // Read back from the database after the pulled changes, so the basket line is built on the
    // present stock of 5 units and not on the figures of SetUp.
    const Produit p = Produit::fromMap(*db().firstRow("SELECT * FROM produits WHERE id = ?", {savon}));
    // QuantiteX2(2) is one unit, so Savon drops from 10 to 8 half units.
    ventes.enregistrerVenteAvecDetails(std::nullopt, std::nullopt, {LignePanier(p, QuantiteX2(2))},
                                       QStringLiteral("ESPECES"));
    EXPECT_EQ(etat(), QStringLiteral("8 26 | 10 actif 6 actif"));
    // Recording the sale has put its aggregate in the outbox. The newest saleAggregate row is that
    // sale, and its payload, parsed back into a map, is the form the reversal takes.
    const QVariantMap local =
        QJsonDocument::fromJson(
            db().scalar(QStringLiteral("SELECT payload FROM sync_outbox WHERE entityType = "
                                       "'saleAggregate' ORDER BY id DESC LIMIT 1"))
                ->toString()
                .toUtf8())
            .object()
            .toVariantMap();
    db().transaction([&](DatabaseExecutor& txn) {
        ventesEntrantes.garderServeurDansTransaction(txn, local.value("aggregateSyncId").toString(), local,
                                                     std::nullopt, 1, 1);
        return 0;
    });
    // The unit sold is back: 8 + 2 = 10, with Lait and the lots untouched.
    EXPECT_EQ(etat(), QStringLiteral("10 26 | 10 actif 6 actif"));

    // A refused purchase taken back out, its new lot emptied.
    db().transaction([&](DatabaseExecutor& txn) {
        achatsEntrants.garderServeurDansTransaction(txn, "ACH-B-1", achat.toVariantMap(), std::nullopt, 1, 1);
        return 0;
    });
    // Lait loses the 3 units bought, 26 - 6 = 20. The lot created by the purchase stays as a row
    // at zero with the status epuise, and L-A keeps its 10.
    EXPECT_EQ(etat(), QStringLiteral("10 20 | 10 actif 0 epuise"));
}

} // namespace
} // namespace zelvan
