/*
 * Checks what the server decides for events a device pushes: whether each is accepted, rejected or
 * in conflict, and what it then stores and publishes. The tests push a batch, read the
 * acknowledgements, then look at the entities, the change log and the processed events in the
 * store. A refused event leaves the rest of its batch standing, while a failure thrown out of the
 * push undoes the whole batch. Sales and purchases move stock, lots and costs with the server's
 * own figures. The suite runs once on each of two stores, and tests with a table of cases call
 * SetUp again to start each case on an empty server.
 */
#include "support_serveur.h"

#include "core/zelvan_exception.h"

#include <functional>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test_serveur;

namespace {

using Fabrique = std::unique_ptr<Serveur> (*)();

// The push rules hold on either store: the memory one of the logic's tests and the SQLite one
// the principal device writes with.
class ServerPush : public ::testing::TestWithParam<Fabrique> {
protected:
    // Also called inside tests: the new server replaces the previous one, along with its entities,
    // log and processed events.
    void SetUp() override { s = GetParam()(); }
    std::unique_ptr<Serveur> s;

    // Counts from the start of the log and stops at 1000, far above what these tests write.
    qint64 changements() { return s->store->changesAfter(1, 1, 0, 1000).size(); }
};

const QString P = QStringLiteral("product");
const QString B = QStringLiteral("batch");
const QString V = QStringLiteral("saleAggregate");
const QString A = QStringLiteral("purchaseAggregate");
const auto Create = SyncOperation::Create;
const auto Update = SyncOperation::Update;

SyncOutboxEvent creerProduit(const QString& eventId, const QString& id, double stock) {
    return evt(eventId, P, id, Create, jProduit(id, stock));
}

} // namespace

TEST_P(ServerPush, EachOutcomeGetsItsAcknowledgement) {
    enum Liste { Accepted, Rejected, Conflicts };
    // The events of avant are pushed first and set the scene; evenement is the one judged. An
    // empty version means that the acknowledgement carries none, which differs from 0, the version
    // given for something the server does not hold.
    struct Cas {
        const char* nom;
        QList<SyncOutboxEvent> avant;
        SyncOutboxEvent evenement;
        Liste liste;
        std::optional<qint64> version;
        // The message, or its beginning when it ends with "*".
        std::optional<QString> message;
    };
    // Its dump is the expected conflict message, compared as text: the server returns the stored
    // payload with the same keys in the same order.
    const Json produit1 = jProduit("p-1", 10);
    // The expected version decides much here. An update of an absent entity that expects 0 matches
    // and is written as version 1, while the same update with no expected version is a conflict.
    // Format and scope errors are rejected, whereas a rule that depends on the server's state,
    // such as a sale of 2 from a stock of 1, gives a conflict.
    const QList<Cas> cas{
        {"written", {}, creerProduit("e-1", "p-1", 10), Accepted, 1, std::nullopt},
        {"already accepted",
         {creerProduit("e-1", "p-1", 10)},
         creerProduit("e-1", "p-1", 10),
         Accepted,
         1,
         std::nullopt},
        {"version conflict",
         {creerProduit("e-1", "p-1", 10)},
         evt("e-2", P, "p-1", Update, jProduit("p-1", 10), 0),
         Conflicts,
         1,
         QString::fromStdString(produit1.dump())},
        {"write without an expected version",
         {creerProduit("e-1", "p-1", 10)},
         evt("e-2", P, "p-1", Update, jProduit("p-1", 10)),
         Conflicts,
         1,
         QString::fromStdString(produit1.dump())},
        {"update of an absent entity",
         {},
         evt("e-2", P, "p-9", Update, jProduit("p-9", 1)),
         Conflicts,
         0,
         QStringLiteral("{}")},
        {"update of an absent entity expecting 0",
         {},
         evt("e-2", P, "p-9", Update, jProduit("p-9", 1), 0),
         Accepted,
         1,
         std::nullopt},
        {"security revision conflict",
         {},
         evtSecurite("e-2", jUtilisateur("u-1", "administrateur", true, 4)),
         Conflicts,
         0,
         QStringLiteral(R"({"businessConflict":"enterpriseSecurityRevision","expectedSecurityRevision":4,)"
                        R"("currentSecurityRevision":0})")},
        {"administrator conflict",
         {},
         evtSecurite("e-2", jUtilisateur("u-1", "caissier", true, 0)),
         Conflicts,
         0,
         QStringLiteral(R"({"businessConflict":"enterpriseSecurityAdminInvariant",)"
                        R"("message":"Une entreprise doit conserver au moins un administrateur actif.",)"
                        R"("currentSecurityRevision":0})")},
        {"business conflict",
         {creerProduit("e-1", "p-1", 1)},
         evt("e-2", V, "v-1", Create, jVente("v-1", {{"p-1", 2}})),
         Conflicts,
         std::nullopt,
         QStringLiteral(R"({"businessConflict":"sale","message":"Stock insuffisant pour cette vente."})")},
        {"format error",
         {},
         evt("e-2", V, "v-1", Create, Json{{"schema", "AUTRE"}}),
         Rejected,
         std::nullopt,
         QStringLiteral("Contrat de vente synchronisee invalide.")},
        {"unsupported type",
         {},
         evt("e-2", "licorne", "x", Create, Json::object()),
         Rejected,
         std::nullopt,
         QStringLiteral("Type non supporté.")},
        {"security event of one establishment",
         {},
         evt("e-2", "enterpriseSecurity", "u-1", Create, jUtilisateur("u-1", "administrateur", true, 0)),
         Rejected,
         std::nullopt,
         QStringLiteral("Portée sécurité entreprise invalide.")},
        {"stock transfer outside its contract",
         {},
         evt("e-2", "stockTransferAggregate", "t-1", Create, Json::object()),
         Rejected,
         std::nullopt,
         QStringLiteral("Contrat de transfert de stock invalide.")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The cases reuse the same event and entity ids. On a shared server, a later "e-1" would
        // be taken for an event already accepted.
        SetUp();
        if (!c.avant.isEmpty())
            s->pousser(c.avant);
        const qint64 avant = changements();
        const SyncPushResult r = s->pousser({c.evenement});
        const QList<SyncEventAck>& liste = c.liste == Accepted   ? r.accepted
                                           : c.liste == Rejected ? r.rejected
                                                                 : r.conflicts;
        // One event gets one acknowledgement, in one list. These are assertions that stop the test
        // because first() must not be called on an empty list.
        ASSERT_EQ(r.accepted.size() + r.rejected.size() + r.conflicts.size(), 1);
        ASSERT_EQ(liste.size(), 1);
        EXPECT_EQ(liste.first().eventId, c.evenement.eventId);
        EXPECT_EQ(liste.first().serverVersion, c.version);
        EXPECT_EQ(liste.first().message, c.message);
        // Only a write publishes a change.
        const bool ecrit = c.liste == Accepted && c.avant.isEmpty();
        // In this table the only accepted case with prior events is the repeated one, which writes
        // nothing. A new accepted case that writes after prior events would need another test than
        // avant being empty.
        EXPECT_EQ(changements(), avant + (ecrit ? 1 : 0));
    }
}

TEST_P(ServerPush, EventsOfABatchSeeTheOnesBefore) {
    // The update expects version 1, which exists only once the first event of this same batch has
    // been applied.
    const SyncPushResult r =
        s->pousser({creerProduit("e-1", "p-1", 10), evt("e-2", P, "p-1", Update, jProduit("p-1", 10), 1),
                    evt("e-3", V, "v-1", Create, jVente("v-1", {{"p-1", 4}})),
                    evt("e-4", V, "v-2", Create, jVente("v-2", {{"p-1", 6}})),
                    evt("e-5", V, "v-3", Create, jVente("v-3", {{"p-1", 1}}))});
    ASSERT_EQ(r.accepted.size(), 4);
    EXPECT_EQ(r.accepted[0].serverVersion, 1);
    EXPECT_EQ(r.accepted[1].serverVersion, 2);
    // The third sale meets the stock the first two left.
    ASSERT_EQ(r.conflicts.size(), 1);
    EXPECT_EQ(r.conflicts[0].eventId, "e-5");
    // 10 - 4 - 6 = 0, so the third sale, for 1, is refused while the four events before it stay
    // written.
    EXPECT_EQ(s->donnees(P, "p-1")["stock"], 0);
    const QList<ServerChange> log = s->store->changesAfter(1, 1, 0, 100);
    ASSERT_EQ(log.size(), 4);
    // Cursors run from 1 to 4 without a gap: the refused sale used none.
    for (int i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].cursor, i + 1);
    EXPECT_EQ(s->store->lastCursor(), 4);
}

TEST_P(ServerPush, StockAndLotQuantitiesMoveOnlyThroughAggregates) {
    s->pousser({creerProduit("e-1", "p-1", 10), evt("e-2", B, "l-1", Create, jLot("l-1", "p-1", 5))});
    // Creating a lot of 5 adds nothing to the product's stock, which keeps the 10 it was created
    // with.
    EXPECT_EQ(s->donnees(P, "p-1")["stock"], 10);
    Json forge = jProduit("p-1", 999);
    forge["nom"] = "Nouveau nom";
    Json lotForge = jLot("l-1", "p-1", 999);
    lotForge["numeroLot"] = "L-NOUVEAU";
    // Both updates expect version 1, the right one, so no version conflict hides what becomes of
    // the forged quantities.
    const SyncPushResult r =
        s->pousser({evt("e-3", P, "p-1", Update, forge, 1), evt("e-4", B, "l-1", Update, lotForge, 1)});
    ASSERT_EQ(r.accepted.size(), 2);
    // The rest of the update is taken, the figures are the server's.
    EXPECT_EQ(s->donnees(P, "p-1")["nom"], "Nouveau nom");
    EXPECT_EQ(s->donnees(P, "p-1")["stock"], 10);
    EXPECT_EQ(s->donnees(B, "l-1")["numeroLot"], "L-NOUVEAU");
    EXPECT_EQ(s->donnees(B, "l-1")["quantiteDisponible"], 5);
    // What is published is what is stored.
    const QList<ServerChange> log = s->store->changesAfter(1, 1, 2, 100);
    // Reading after cursor 2 skips the two creations and leaves the two updates.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(Json::parse(log[0].payload.toStdString())["stock"], 10);
    EXPECT_EQ(Json::parse(log[1].payload.toStdString())["quantiteDisponible"], 5);
}

TEST_P(ServerPush, SaleStockIsTestedWithoutTolerance) {
    struct Cas {
        double stock;
        double vendu;
        bool accepte;
    };
    // The middle case exceeds the stock by a billionth and is refused, where a lot would allow a
    // small shortfall.
    for (const Cas c : {Cas{3, 3, true}, Cas{3, 3 + 1e-9, false}, Cas{3, 1.5, true}}) {
        SCOPED_TRACE(c.vendu);
        SetUp();
        // Two lines of one product are tested with their sum.
        s->pousser({creerProduit("e-1", "p-1", c.stock)});
        // Halving a double is exact here, so the two lines add up to vendu again. Each half, about
        // 1.5, would pass alone against a stock of 3; only the sum shows the excess.
        const SyncPushResult r = s->pousser(
            {evt("e-2", V, "v-1", Create, jVente("v-1", {{"p-1", c.vendu / 2}, {"p-1", c.vendu / 2}}))});
        EXPECT_EQ(r.accepted.size(), c.accepte ? 1 : 0);
        // Exact comparison is possible because the accepted cases, 3 - 3 and 3 - 1.5, have exact
        // results.
        EXPECT_EQ(s->donnees(P, "p-1")["stock"].get<double>(), c.accepte ? c.stock - c.vendu : c.stock);
        EXPECT_EQ(s->version(V, "v-1").has_value(), c.accepte);
    }
}

TEST_P(ServerPush, SaleWritesTheServersFiguresIntoWhatItStoresAndPublishes) {
    s->pousser({creerProduit("e-1", "p-1", 10), evt("e-2", B, "l-1", Create, jLot("l-1", "p-1", 4)),
                evt("e-3", B, "l-2", Create, jLot("l-2", "p-1", 6))});
    // The line sells 5, of which 4 come from l-1, emptying it, and 1 from l-2, leaving 5 of its 6.
    Json v = jVente("v-1", {{"p-1", 5, {{"l-1", 4}, {"l-2", 1}}}});
    // A device cannot tell the others a stock of its own.
    v["lines"][0]["serverStockAfter"] = 42;
    const SyncPushResult r = s->pousser({evt("evt-v1", V, "v-1", Create, v)});
    ASSERT_EQ(r.accepted.size(), 1);
    EXPECT_EQ(s->donnees(P, "p-1")["stock"], 5);
    EXPECT_EQ(s->donnees(B, "l-1")["quantiteDisponible"], 0);
    EXPECT_EQ(s->donnees(B, "l-1")["statut"], "epuise");
    EXPECT_EQ(s->donnees(B, "l-2")["quantiteDisponible"], 5);
    EXPECT_EQ(s->donnees(B, "l-2")["dateModification"], "2026-03-10T09:00:00");
    // The sale raises the product's version although it publishes no product change, so a device
    // still expecting version 1 would get a conflict.
    EXPECT_EQ(s->version(P, "p-1"), 2);
    // The three creations hold cursors 1 to 3; what comes after them is the work of the sale.
    const QList<ServerChange> log = s->store->changesAfter(1, 1, 3, 100);
    // Products and lots moved by the sale publish nothing of their own: devices read the sale.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].entityType, V);
    const Json publie = Json::parse(log[0].payload.toStdString());
    EXPECT_EQ(publie, s->donnees(V, "v-1"));
    // The server's 10 - 5 has replaced the 42 the device sent.
    EXPECT_EQ(publie["lines"][0]["serverStockAfter"], 5);
    // Allocations carry what is left in each lot after the sale: 4 - 4 = 0 for l-1, then 6 - 1 = 5
    // for l-2.
    EXPECT_EQ(publie["lines"][0]["lotAllocations"][0]["serverQuantityAfter"], 0);
    EXPECT_EQ(publie["lines"][0]["lotAllocations"][1]["serverQuantityAfter"], 5);
    EXPECT_EQ(publie["eventId"], "evt-v1");

    // The cancellation puts everything back and brings the emptied lot back to life.
    const SyncPushResult annulee =
        s->pousser({evt("evt-a1", V, "ann-v-1", Create,
                        jVente("ann-v-1", {{"p-1", 5, {{"l-1", 4}, {"l-2", 1}}}}, true, "v-1"))});
    // The cancellation is a sale of its own, with its own id, that names v-1 as its origin and
    // repeats its lines and allocations.
    ASSERT_EQ(annulee.accepted.size(), 1);
    EXPECT_EQ(s->donnees(P, "p-1")["stock"], 10);
    EXPECT_EQ(s->donnees(B, "l-1")["quantiteDisponible"], 4);
    EXPECT_EQ(s->donnees(B, "l-1")["statut"], "actif");
}

TEST_P(ServerPush, SaleRefusalsLeaveEveryFigureAsItWas) {
    struct Cas {
        const char* nom;
        Json vente;
        QString message;
    };
    // Seen against a lot of 2.9999995: the first case asks 3.5 at once, the second 2 and then 1.5.
    // Between those two allocations stands a line for p-2, which must be left without effect as
    // well. The products hold 10 each, so stock is not what refuses these sales.
    const QList<Cas> cas{
        {"lot short", jVente("v-1", {{"p-1", 3.5, {{"l-1", 3.5}}}}),
         "Stock du lot insuffisant pour cette vente."},
        // Each allocation passes alone; together they draw on the lot more than it holds.
        {"lot drawn twice",
         jVente("v-1", {{"p-1", 2, {{"l-1", 2}}}, {"p-2", 0.5}, {"p-1", 1.5, {{"l-1", 1.5}}}}),
         "Stock du lot insuffisant pour cette vente."},
        {"lot of another product", jVente("v-1", {{"p-2", 1, {{"l-1", 1}}}}),
         "Le lot appartient à un autre produit."},
        {"unknown lot", jVente("v-1", {{"p-1", 1, {{"l-9", 1}}}}), "Lot de vente introuvable."},
        {"unknown product", jVente("v-1", {{"p-9", 1}}), "Produit de la vente introuvable."},
        {"cancellation of nothing", jVente("ann-1", {{"p-1", 1}}, true, "v-0"),
         "Vente d’origine introuvable."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        SetUp();
        // Three creations, hence the 3 changes expected after the refusal.
        s->pousser({creerProduit("e-1", "p-1", 10), creerProduit("e-2", "p-2", 10),
                    evt("e-3", B, "l-1", Create, jLot("l-1", "p-1", 2.9999995))});
        const SyncPushResult r = s->pousser({evt("e-4", V, "v-1", Create, c.vente)});
        ASSERT_EQ(r.conflicts.size(), 1);
        // A business conflict has no version to show; the message says which rule refused the
        // sale.
        EXPECT_EQ(r.conflicts[0].serverVersion, std::nullopt);
        const Json message = Json::parse(r.conflicts[0].message->toStdString());
        EXPECT_EQ(message["businessConflict"], "sale");
        EXPECT_EQ(message["message"], c.message.toStdString());
        EXPECT_EQ(s->donnees(P, "p-1")["stock"], 10);
        EXPECT_EQ(s->donnees(P, "p-2")["stock"], 10);
        // Compared exactly: even a partial draw on the lot, undone with rounding, would show.
        EXPECT_EQ(s->donnees(B, "l-1")["quantiteDisponible"], 2.9999995);
        EXPECT_EQ(s->version(B, "l-1"), 1);
        EXPECT_EQ(changements(), 3);
        // Refused, the event may come again and is judged again.
        EXPECT_FALSE(s->store->eventProcessed("e-4"));
    }
    // Within the lot's tolerance the sale passes.
    SetUp();
    // The sale asks 2 of a lot holding 1.9999995, a shortfall of 0.0000005 that is let through. In
    // the cases above the shortfall was about 0.5.
    s->pousser({creerProduit("e-1", "p-1", 10), evt("e-3", B, "l-1", Create, jLot("l-1", "p-1", 1.9999995))});
    EXPECT_EQ(
        s->pousser({evt("e-4", V, "v-1", Create, jVente("v-1", {{"p-1", 2, {{"l-1", 2}}}}))}).accepted.size(),
        1);
}

TEST_P(ServerPush, PurchasesRaiseStockAndTheWeightedAverageCost) {
    // p-1 has 10 units at a cost of 500; p-0 has none, with a former price of 100 that should
    // count for nothing.
    s->pousser({evt("e-1", P, "p-1", Create, jProduit("p-1", 10, 500)),
                evt("e-2", P, "p-0", Create, jProduit("p-0", 0, 100))});
    const SyncPushResult r = s->pousser({evt(
        "e-3", A, "a-1", Create, jAchat("a-1", {{"p-1", 10, {{"l-new", 10}}, 600}, {"p-0", 4, {}, 250}}))});
    ASSERT_EQ(r.accepted.size(), 1);
    EXPECT_EQ(s->donnees(P, "p-1")["stock"], 20);
    // (10 × 500 + 10 × 600) / 20 = 550.
    EXPECT_EQ(s->donnees(P, "p-1")["prixAchat"], 550);
    // On an empty stock the price is the line's.
    EXPECT_EQ(s->donnees(P, "p-0")["prixAchat"], 250);
    // A lot the server did not hold is made from the allocation.
    EXPECT_EQ(s->version(B, "l-new"), 1);
    const Json l = s->donnees(B, "l-new");
    EXPECT_EQ(l["produitSyncId"], "p-1");
    EXPECT_EQ(l["numeroLot"], "N-l-new");
    EXPECT_EQ(l["quantiteDisponible"], 10);
    EXPECT_EQ(l["statut"], "actif");
    EXPECT_EQ(l["dateCreation"], "2026-03-11T10:00:00");
    const Json publie = s->donnees(A, "a-1");
    // The published purchase carries the resulting stock, cost and lot quantity, so that devices
    // take the server's figures instead of working out their own.
    EXPECT_EQ(publie["lines"][0]["serverStockAfter"], 20);
    EXPECT_EQ(publie["lines"][0]["serverAverageCostAfter"], 550);
    EXPECT_EQ(publie["lines"][0]["lotAllocations"][0]["serverQuantityAfter"], 10);

    // Its cancellation takes stock and lot back out and keeps the cost.
    const SyncPushResult annule = s->pousser({evt(
        "e-4", A, "ann-a-1", Create, jAchat("ann-a-1", {{"p-1", 10, {{"l-new", 10}}, 600}}, true, "a-1"))});
    ASSERT_EQ(annule.accepted.size(), 1);
    EXPECT_EQ(s->donnees(P, "p-1")["stock"], 10);
    // Taking the purchase out does not bring back the 500: the average of 550 stays, although only
    // the 10 earlier units are left.
    EXPECT_EQ(s->donnees(P, "p-1")["prixAchat"], 550);
    // The lot made by the purchase is kept at zero and marked "epuise", not deleted.
    EXPECT_EQ(s->donnees(B, "l-new")["quantiteDisponible"], 0);
    EXPECT_EQ(s->donnees(B, "l-new")["statut"], "epuise");

    // A second cancellation finds nothing left to take back.
    const SyncPushResult encore =
        s->pousser({evt("e-5", A, "ann-a-2", Create, jAchat("ann-a-2", {{"p-1", 11}}, true, "a-1"))});
    // This cancellation asks for 11 units while 10 are in stock, so the stock refuses it.
    ASSERT_EQ(encore.conflicts.size(), 1);
    EXPECT_EQ(Json::parse(encore.conflicts[0].message->toStdString())["message"],
              "Annulation impossible : stock insuffisant.");
    EXPECT_EQ(s->donnees(P, "p-1")["stock"], 10);
}

// Accounts belong to the enterprise and share one security revision, which an accepted event
// raises by one. The last number given to jUtilisateur is the revision the event expects, so it
// has to follow the accepted events: 0, then 1, then 2.
TEST_P(ServerPush, UserAccountsComeOnlyFromThePrincipalDevice) {
    const SyncPushResult hote =
        s->pousser({evtSecurite("e-1", jUtilisateur("u-admin", "administrateur", true, 0))});
    ASSERT_EQ(hote.accepted.size(), 1);
    EXPECT_EQ(s->store->securityRevision(1), 1);
    // Enterprise-wide: under no establishment, published to be pulled by all of them.
    EXPECT_TRUE(s->store->entity(1, -1, "enterpriseSecurity", "u-admin").has_value());
    EXPECT_EQ(s->store->changesAfter(1, -1, 0, 10).size(), 1);

    // A joining device's credential cannot author one, whatever user the body names.
    SyncAuthContext appareil = ctxDe(jetonAppareil);
    // The claimed user makes no difference: the refusal follows from the credential of the device,
    // not from the body.
    appareil.userId = 1;
    const SyncPushResult refuse =
        s->pousser({evtSecurite("e-2", jUtilisateur("u-2", "administrateur", true, 1))}, appareil);
    // Rejected, not in conflict: no newer state would make this event acceptable from that device.
    ASSERT_EQ(refuse.rejected.size(), 1);
    EXPECT_EQ(refuse.rejected[0].message, "Les comptes se gèrent sur l’appareil principal.");
    EXPECT_FALSE(s->store->entity(1, -1, "enterpriseSecurity", "u-2").has_value());
    EXPECT_EQ(s->store->securityRevision(1), 1);

    // The last active administrator stays one.
    const SyncPushResult retrograde = s->pousser(
        {evtSecurite("e-3", jUtilisateur("u-admin", "caissier", true, 1), 1, SyncOperation::Update)});
    // The event expects revision 1 and version 1, both correct, so only the rule on administrators
    // can refuse it.
    ASSERT_EQ(retrograde.conflicts.size(), 1);
    EXPECT_EQ(Json::parse(retrograde.conflicts[0].message->toStdString())["businessConflict"],
              "enterpriseSecurityAdminInvariant");
    // With a second administrator it may go.
    s->pousser({evtSecurite("e-4", jUtilisateur("u-2", "administrateur", true, 1))});
    // The earlier refusal changed nothing, so u-admin is still at version 1; the revision expected
    // is now 2, after the creation of u-2.
    EXPECT_EQ(s->pousser({evtSecurite("e-5", jUtilisateur("u-admin", "caissier", true, 2), 1,
                                      SyncOperation::Update)})
                  .accepted.size(),
              1);
    // Three accepted events, e-1, e-4 and e-5, give 3; the refused ones did not count.
    EXPECT_EQ(s->store->securityRevision(1), 3);

    // A version conflict on a user shows the stored snapshot without its credentials.
    const SyncPushResult conflit = s->pousser(
        {evtSecurite("e-6", jUtilisateur("u-2", "administrateur", false, 3), 7, SyncOperation::Update)});
    // Revision 3 is current but version 7 is not the stored one, so the version alone causes the
    // conflict.
    ASSERT_EQ(conflit.conflicts.size(), 1);
    const Json stocke = Json::parse(conflit.conflicts[0].message->toStdString());
    EXPECT_EQ(stocke["userUuid"], "u-2");
    EXPECT_FALSE(stocke.contains("passwordHash"));
    EXPECT_FALSE(stocke.contains("passwordSalt"));
    // Searches the raw text as well, which would find the value even under another key.
    EXPECT_FALSE(conflit.conflicts[0].message->contains(QByteArray(32, 'h').toBase64()));
}

TEST_P(ServerPush, CredentialsReachOnlyTheirGrant) {
    // Gives the message of the StateError, or an empty string when the push passes, which no
    // expected message below equals.
    const auto echec = [&](const SyncAuthContext& ctx) {
        try {
            s->pousser({creerProduit("e-1", "p-1", 10)}, ctx);
        } catch (const StateError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(echec(ctxDe("jeton-inconnu")), "Token invalide.");
    // The joining device holds establishment 1 only.
    EXPECT_EQ(echec(ctxDe(jetonAppareil, 2)), "Contexte non autorisé.");
    // The token is the same known one, with another enterprise: the answer is the one given for an
    // establishment outside the grant.
    SyncAuthContext autreEntreprise = ctxDe(jetonAppareil);
    autreEntreprise.entrepriseId = 2;
    EXPECT_EQ(echec(autreEntreprise), "Contexte non autorisé.");
    // "e-1" was sent in the three attempts and recorded in none, so it remains free to be pushed
    // with a proper context.
    EXPECT_FALSE(s->store->eventProcessed("e-1"));
    EXPECT_EQ(s->store->lastCursor(), 0);
    // The same token works for its own context, which shows that the refusals came from the
    // context asked for and not from the token.
    EXPECT_TRUE(s->logique->status(ctxDe(jetonAppareil)).result().available);
}

TEST_P(ServerPush, AFaultOutsideTheEventsRulesKeepsNothingOfTheBatch) {
    SyncOutboxEvent illisible = creerProduit("e-2", "p-2", 1);
    // Valid JSON, but an array where an object is needed. The push throws instead of listing the
    // event among the rejected.
    illisible.payload = QStringLiteral("[1, 2]");
    // The valid event comes first, so the failure arises after it and has to undo it together with
    // its change and its processed mark.
    EXPECT_THROW(s->pousser({creerProduit("e-1", "p-1", 10), illisible}), StateError);
    EXPECT_FALSE(s->version(P, "p-1").has_value());
    EXPECT_FALSE(s->store->eventProcessed("e-1"));
    EXPECT_EQ(s->store->lastCursor(), 0);
}

// The suffix depends on the index alone: a third factory would also be called "Sqlite", and
// GoogleTest requires distinct names within a suite.
INSTANTIATE_TEST_SUITE_P(Stores, ServerPush, ::testing::Values(&serveurMemoire, &serveurSqlite),
                         [](const auto& info) { return info.index == 0 ? "Memoire" : "Sqlite"; });
