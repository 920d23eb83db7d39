/*
 * Tests how the synchronisation server handles stock transfers between two establishments, over a
 * memory and a SQLite store. The fixture builds a server and pushes an organisation, products and
 * lots into three establishments; a test then sends a transfer aggregate built by jTransfert and
 * reads back stocks, lots, versions and the change log. A transfer is applied whole or not at all:
 * the quantities it claims to start from must match what the server holds. An accepted one is
 * stored and logged on both sides, and repeating it changes nothing. The table tests call SetUp()
 * again for each case, because the cases reuse the same transfer id and starting figures.
 */
#include "support_serveur.h"

#include "core/zelvan_exception.h"

#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test_serveur;

namespace {

const QString P = QStringLiteral("product");
const QString B = QStringLiteral("batch");
const QString T = QStringLiteral("stockTransferAggregate");
const auto Create = SyncOperation::Create;

// Only the quantities before the move are given. jTransfert works out those after it, so a test
// makes a figure stale by giving a wrong one here.
struct AllocationTransfert {
    QString lotSource;
    QString lotDestination;
    QString numero;
    double quantite;
    double sourceAvant;
    double destinationAvant;
};

struct LigneTransfert {
    QString produitSource;
    QString produitDestination;
    double quantite;
    double sourceAvant;
    double destinationAvant;
    // Left empty, the line is sent without any lotAllocations key, not with an empty list.
    std::vector<AllocationTransfert> allocations = {};
};

// Builds the aggregate as a device would send it. The figures after the move are computed, so they
// agree with those before it: {"p-1", "q-1", 4, 10, 3} gives 10 to 6 at the source and 3 to 7 at
// the destination. The destination comes before the source in the parameters, since tests change
// it more often.
Json jTransfert(const QString& id, const std::vector<LigneTransfert>& lignes,
                const QString& destination = QStringLiteral("et-2"),
                const QString& source = QStringLiteral("et-1"),
                const QString& entreprise = QStringLiteral("ent-1")) {
    Json t{{"schema", "ZELVAN_STOCK_TRANSFER_AGGREGATE"},
           {"version", 1},
           {"aggregateSyncId", id.toStdString()},
           {"reference", "TRF-" + id.toStdString()},
           {"action", "transfer"},
           {"enterpriseUuid", entreprise.toStdString()},
           {"sourceEstablishmentUuid", source.toStdString()},
           {"destinationEstablishmentUuid", destination.toStdString()},
           {"occurredAt", "2026-03-14T08:30:00"}};
    Json ls = Json::array();
    int n = 0;
    for (const LigneTransfert& l : lignes) {
        // Ids are derived from the transfer's own, counting from 1: the first line of t-1 is
        // "t-1-l1" and its first allocation "t-1-l1-a1". The tests look up the processed records
        // by these ids.
        const std::string ligneId = id.toStdString() + "-l" + std::to_string(++n);
        Json j{{"lineSyncId", ligneId},
               {"sourceProductSyncId", l.produitSource.toStdString()},
               {"destinationProductSyncId", l.produitDestination.toStdString()},
               {"quantity", l.quantite},
               {"sourceStockBefore", l.sourceAvant},
               {"sourceStockAfter", l.sourceAvant - l.quantite},
               {"destinationStockBefore", l.destinationAvant},
               {"destinationStockAfter", l.destinationAvant + l.quantite}};
        if (!l.allocations.empty()) {
            // The dates and the purchase price are the same for each allocation. The lot test
            // expects to find them again in a lot created at the destination.
            Json as = Json::array();
            int k = 0;
            for (const AllocationTransfert& a : l.allocations)
                as.push_back(Json{{"allocationSyncId", ligneId + "-a" + std::to_string(++k)},
                                  {"sourceLotSyncId", a.lotSource.toStdString()},
                                  {"destinationLotSyncId", a.lotDestination.toStdString()},
                                  {"lotNumber", a.numero.toStdString()},
                                  {"quantity", a.quantite},
                                  {"sourceQuantityBefore", a.sourceAvant},
                                  {"sourceQuantityAfter", a.sourceAvant - a.quantite},
                                  {"destinationQuantityBefore", a.destinationAvant},
                                  {"destinationQuantityAfter", a.destinationAvant + a.quantite},
                                  {"manufacturedAt", "2026-01-02"},
                                  {"expiresAt", "2027-01-02"},
                                  {"purchasePrice", 450}});
            j["lotAllocations"] = as;
        }
        ls.push_back(j);
    }
    t["lines"] = ls;
    return t;
}

// The enterprise is a parameter so that one establishment can be placed in another enterprise,
// which a transfer must not reach.
Json jEtablissement(const QString& uuid, const QString& entreprise) {
    return Json{{"uuid", uuid.toStdString()},
                {"nom", "Boutique " + uuid.toStdString()},
                {"entrepriseUuid", entreprise.toStdString()}};
}

// Sets the lot number, which the server compares when a transfer names a destination lot.
Json jLotNumero(const QString& id, const QString& produitId, double quantite, const QString& numero) {
    Json l = jLot(id, produitId, quantite);
    l["numeroLot"] = numero.toStdString();
    return l;
}

// The principal device's own credential acting for three establishments of enterprise 1.
const QString jetonTrois = QStringLiteral("jeton-trois");

// The organisation as the source establishment knows it (the enterprise and its establishments,
// one of another enterprise), and each side's products and lots:
//   establishment 1: p-1 (10, lot l-1 of 6 numbered "A-1"), p-2 (4);
//   establishment 2: q-1 (3, lot m-1 of 2 numbered "B-1"), q-2 (0);
//   establishment 3: q-1 (5) and r-1 (1).
class ServerTransfer : public ::testing::TestWithParam<std::unique_ptr<Serveur> (*)()> {
protected:
    void SetUp() override {
        // Replaces the previous server and its store, if there was one, so a test may call SetUp()
        // in a loop and start each case from the same figures.
        s = GetParam()();
        s->grants.registerToken(
            jetonTrois, {1, 2, 3}, 1,
            {{1, QStringLiteral("et-1")}, {2, QStringLiteral("et-2")}, {3, QStringLiteral("et-3")}}, 1, true);
        int n = 0;
        // The counter is shared by the three pushes below, so no two seed events carry the same
        // id. The server remembers the ids of events it has processed.
        const auto e = [&n](const QString& type, const QString& id, const Json& donnees) {
            return evt(QStringLiteral("e-seed-%1").arg(++n), type, id, Create, donnees);
        };
        // Sent from the source establishment: one enterprise, four establishments, two products
        // and one lot make the eight accepted events. The products come before the lot that refers
        // to one of them.
        ASSERT_EQ(s->pousser({e("enterprise", "ent-1", Json{{"uuid", "ent-1"}, {"nom", "Entreprise"}}),
                              e("establishment", "et-1", jEtablissement("et-1", "ent-1")),
                              e("establishment", "et-2", jEtablissement("et-2", "ent-1")),
                              e("establishment", "et-3", jEtablissement("et-3", "ent-1")),
                              e("establishment", "et-x", jEtablissement("et-x", "ent-autre")),
                              e(P, "p-1", jProduit("p-1", 10)), e(P, "p-2", jProduit("p-2", 4)),
                              e(B, "l-1", jLotNumero("l-1", "p-1", 6, "A-1"))})
                      .accepted.size(),
                  8);
        // The destination's own data, pushed in the context of establishment 2, so its log starts
        // with these three changes.
        ASSERT_EQ(s->pousser({e(P, "q-1", jProduit("q-1", 3)), e(P, "q-2", jProduit("q-2", 0)),
                              e(B, "m-1", jLotNumero("m-1", "q-1", 2, "B-1"))},
                             ctxDe(jetonHote, 2))
                      .accepted.size(),
                  3);
        // q-1 exists here too, with 5 where establishment 2 has 3. The different figures tell
        // which copy a transfer has touched.
        ASSERT_EQ(s->pousser({e(P, "q-1", jProduit("q-1", 5)), e(P, "r-1", jProduit("r-1", 1))},
                             ctxDe(jetonTrois, 3))
                      .accepted.size(),
                  2);
    }

    // Takes the event's entity id from the aggregate itself, so the two always agree here, and
    // even a broken transfer must carry aggregateSyncId. A test that needs them to differ calls
    // pousser directly.
    SyncPushResult transferer(const Json& t, const SyncAuthContext& ctx = ctxDe(),
                              const QString& eventId = QStringLiteral("e-t")) {
        return s->pousser(
            {evt(eventId, T, QString::fromStdString(t["aggregateSyncId"].get<std::string>()), Create, t)},
            ctx);
    }

    // Reads the stored entity of one establishment, since the same product id may exist in several
    // with different stocks.
    double stock(const QString& id, qint64 etablissement) {
        return s->donnees(P, id, etablissement)["stock"].get<double>();
    }
    double lot(const QString& id, qint64 etablissement) {
        return s->donnees(B, id, etablissement)["quantiteDisponible"].get<double>();
    }

    std::unique_ptr<Serveur> s;
};

} // namespace

TEST_P(ServerTransfer, StockMovesOnlyWhenBothSidesFiguresHold) {
    // A conflict means that the transfer is well formed but does not fit the data held. A
    // rejection means that its contract, its organisation or its establishments are refused.
    enum Issue { Accepte, Conflit, Rejete };
    struct Cas {
        const char* nom;
        Json transfert;
        Issue issue;
        QString message;
        // Stocks after: p-1 and p-2 at the source, q-1 and q-2 at the destination.
        double p1, p2, q1, q2;
    };
    // The lines are checked in order against the stock left by those before them. Two lines taking
    // 4 then 5 from p-1 must state 10 then 6 and leave 1; stating 10 twice is a conflict, and the
    // first line is not kept either. Taking 4.00001 from 4 would leave less than zero, so the
    // contract rejects it before any stock is compared.
    const QList<Cas> cas{
        {"moved", jTransfert("t-1", {{"p-1", "q-1", 4, 10, 3}}), Accepte, {}, 6, 4, 7, 0},
        {"the whole stock", jTransfert("t-1", {{"p-2", "q-2", 4, 4, 0}}), Accepte, {}, 10, 0, 3, 4},
        {"a second line sees the first one's stock",
         jTransfert("t-1", {{"p-1", "q-1", 4, 10, 3}, {"p-1", "q-2", 5, 6, 0}}),
         Accepte,
         {},
         1,
         4,
         7,
         5},
        {"a second line with the stock before the first",
         jTransfert("t-1", {{"p-1", "q-1", 4, 10, 3}, {"p-1", "q-2", 5, 10, 0}}), Conflit,
         "Référence de stock source obsolète.", 10, 4, 3, 0},
        {"stale destination", jTransfert("t-1", {{"p-1", "q-1", 4, 10, 2}}), Conflit,
         "Référence de stock destination obsolète.", 10, 4, 3, 0},
        // The contract itself refuses a stock that would go below zero.
        {"more than the source holds", jTransfert("t-1", {{"p-2", "q-1", 4.00001, 4, 3}}), Rejete,
         "Projection de transfert invalide.", 10, 4, 3, 0},
        {"unknown source product", jTransfert("t-1", {{"p-9", "q-1", 1, 1, 3}}), Conflit,
         "Produit source introuvable.", 10, 4, 3, 0},
        {"destination product nowhere", jTransfert("t-1", {{"p-1", "q-9", 1, 10, 0}}), Conflit,
         "Produit destination introuvable ou établissement non autorisé.", 10, 4, 3, 0},
        {"destination product only at the source", jTransfert("t-1", {{"p-1", "p-2", 1, 10, 4}}), Conflit,
         "Produit destination introuvable ou établissement non autorisé.", 10, 4, 3, 0},
        {"unknown enterprise", jTransfert("t-1", {{"p-1", "q-1", 1, 10, 3}}, "et-2", "et-1", "ent-9"), Rejete,
         "enterprise hors entreprise ou introuvable.", 10, 4, 3, 0},
        {"destination of another enterprise", jTransfert("t-1", {{"p-1", "q-1", 1, 10, 3}}, "et-x"), Rejete,
         "establishment hors entreprise ou introuvable.", 10, 4, 3, 0},
        {"unknown destination", jTransfert("t-1", {{"p-1", "q-1", 1, 10, 3}}, "et-9"), Rejete,
         "establishment hors entreprise ou introuvable.", 10, 4, 3, 0},
        {"source other than the request's", jTransfert("t-1", {{"p-1", "q-1", 1, 10, 3}}, "et-1", "et-2"),
         Rejete, "Établissement source non autorisé pour ce jeton.", 10, 4, 3, 0},
        // Its products are found in establishment 2: the transfer may not say it goes elsewhere.
        {"naming another destination than its products'",
         jTransfert("t-1", {{"p-1", "q-1", 1, 10, 3}}, "et-3"), Rejete,
         "Établissement destination non autorisé pour ce jeton.", 10, 4, 3, 0},
        {"broken contract", Json{{"schema", "ZELVAN_STOCK_TRANSFER_AGGREGATE"}, {"aggregateSyncId", "t-1"}},
         Rejete, "Contrat de transfert de stock invalide.", 10, 4, 3, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Each case needs a fresh server: they all send t-1 under the same event id, and a second
        // one would be answered as a repeat.
        SetUp();
        // Taken after the seeding, so that the check at the end of the case counts only what the
        // transfer logged.
        const qint64 curseur = s->store->lastCursor();
        const SyncPushResult r = transferer(c.transfert);
        // One event gets exactly one answer, in one of the three lists.
        ASSERT_EQ(r.accepted.size() + r.conflicts.size() + r.rejected.size(), 1);
        if (c.issue == Accepte) {
            ASSERT_EQ(r.accepted.size(), 1)
                << (r.conflicts.isEmpty() ? QString() : *r.conflicts[0].message).toStdString();
            EXPECT_EQ(r.accepted[0].serverVersion, 1);
        } else if (c.issue == Conflit) {
            ASSERT_EQ(r.conflicts.size(), 1);
            // A conflict's message is itself a JSON text, with the kind of conflict beside the
            // words for the user. A rejection carries the bare words.
            const Json m = Json::parse(r.conflicts[0].message->toStdString());
            EXPECT_EQ(m["businessConflict"], "stockTransfer");
            EXPECT_EQ(m["message"], c.message.toStdString());
        } else {
            ASSERT_EQ(r.rejected.size(), 1);
            EXPECT_EQ(r.rejected[0].message, c.message);
        }
        // The stocks are compared whatever the outcome: for a refused transfer the expected
        // figures are the seeded 10, 4, 3 and 0.
        EXPECT_DOUBLE_EQ(stock("p-1", 1), c.p1);
        EXPECT_DOUBLE_EQ(stock("p-2", 1), c.p2);
        EXPECT_DOUBLE_EQ(stock("q-1", 2), c.q1);
        EXPECT_DOUBLE_EQ(stock("q-2", 2), c.q2);
        // Establishment 3's copy of q-1 is never the one moved here.
        EXPECT_DOUBLE_EQ(stock("q-1", 3), 5);
        // A refused transfer is stored nowhere and logs nothing.
        EXPECT_EQ(s->version(T, "t-1", 1).has_value(), c.issue == Accepte);
        // The aggregate is stored under both establishments, which is why an accepted transfer
        // moves the cursor by two, one change for each side's log.
        EXPECT_EQ(s->version(T, "t-1", 2).has_value(), c.issue == Accepte);
        EXPECT_EQ(s->store->lastCursor(), curseur + (c.issue == Accepte ? 2 : 0));
    }
}

// In these cases the product figures are right, so a refusal can only come from the lot
// allocation. The destination lot is either an existing one, named with its own number, or a new
// one starting from 0.
TEST_P(ServerTransfer, LotsMoveWithTheirLineAndANewDestinationLotIsCreated) {
    struct Cas {
        const char* nom;
        AllocationTransfert allocation;
        QString conflit;
        double l1;                         // the source lot after
        std::optional<double> destination; // the destination lot after, absent when none
    };
    // Moving 4 from l-1 leaves 6 - 4 = 2 there and gives 4 in the new lot n-1, or 2 + 4 = 6 in
    // m-1. An unknown lot id is taken as a lot to create, but not when a live lot of the same
    // product already has that number: B-1 under the id n-1 would be a hidden merge with m-1.
    const QList<Cas> cas{
        {"into a new lot", {"l-1", "n-1", "A-1", 4, 6, 0}, {}, 2, 4},
        {"emptying the source lot", {"l-1", "n-1", "A-1", 6, 6, 0}, {}, 0, 6},
        {"into the lot of that number", {"l-1", "m-1", "B-1", 4, 6, 2}, {}, 2, 6},
        {"a new lot beside a live one of the same number",
         {"l-1", "n-1", "B-1", 4, 6, 0},
         "Fusion implicite avec un lot destination interdite.",
         6,
         std::nullopt},
        {"a new lot with a quantity before",
         {"l-1", "n-1", "A-1", 4, 6, 1},
         "Lot destination absent mais référence non nulle.",
         6,
         std::nullopt},
        {"a destination lot of another number",
         {"l-1", "m-1", "A-1", 4, 6, 2},
         "Lot destination introuvable ou incompatible.",
         6,
         std::nullopt},
        {"stale destination lot",
         {"l-1", "m-1", "B-1", 4, 6, 1},
         "Référence de lot destination obsolète.",
         6,
         std::nullopt},
        {"stale source lot",
         {"l-1", "n-1", "A-1", 4, 5, 0},
         "Référence de lot source obsolète.",
         6,
         std::nullopt},
        {"unknown source lot",
         {"l-9", "n-1", "A-1", 4, 6, 0},
         "Lot source introuvable ou hors produit.",
         6,
         std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        SetUp();
        // The line moves exactly what its single allocation moves, so the two quantities agree in
        // each case.
        const SyncPushResult r =
            transferer(jTransfert("t-1", {{"p-1", "q-1", c.allocation.quantite, 10, 3, {c.allocation}}}));
        if (c.conflit.isEmpty()) {
            ASSERT_EQ(r.accepted.size(), 1)
                << (r.conflicts.isEmpty() ? QString() : *r.conflicts[0].message).toStdString();
            EXPECT_DOUBLE_EQ(stock("p-1", 1), 10 - c.allocation.quantite);
            EXPECT_DOUBLE_EQ(stock("q-1", 2), 3 + c.allocation.quantite);
        } else {
            ASSERT_EQ(r.conflicts.size(), 1);
            EXPECT_EQ(Json::parse(r.conflicts[0].message->toStdString())["message"], c.conflit.toStdString());
            // A conflict on a lot also keeps the product's stock from moving, since the line and
            // its allocations stand or fall together.
            EXPECT_DOUBLE_EQ(stock("p-1", 1), 10);
        }
        EXPECT_DOUBLE_EQ(lot("l-1", 1), c.l1);
        // The status follows the quantity: a lot emptied to 0 becomes "epuise" and is kept, not
        // deleted.
        EXPECT_EQ(s->donnees(B, "l-1", 1)["statut"], c.l1 > 0 ? "actif" : "epuise");
        const QString cible = c.allocation.lotDestination;
        if (!c.destination) {
            // A refusal leaves the destination lot as it was, or absent.
            if (cible == QLatin1String("m-1"))
                EXPECT_DOUBLE_EQ(lot("m-1", 2), 2);
            else
                EXPECT_FALSE(s->version(B, cible, 2).has_value());
            // The checks below are about a destination lot that received stock, so a refused case
            // ends here.
            continue;
        }
        EXPECT_DOUBLE_EQ(lot(cible, 2), *c.destination);
        const Json d = s->donnees(B, cible, 2);
        EXPECT_EQ(d["statut"], "actif");
        // The date is the transfer's occurredAt, not the time at which the server handled it.
        EXPECT_EQ(d["dateModification"], "2026-03-14T08:30:00");
        // A created lot starts at version 1 and is filled from the transfer: its product is the
        // line's destination product, and its number, expiry date and purchase price come from the
        // allocation.
        if (cible == QLatin1String("n-1")) {
            EXPECT_EQ(s->version(B, "n-1", 2), 1);
            EXPECT_EQ(d["produitSyncId"], "q-1");
            EXPECT_EQ(d["numeroLot"], "A-1");
            EXPECT_EQ(d["datePeremption"], "2027-01-02");
            EXPECT_EQ(d["prixAchat"], 450);
            EXPECT_EQ(d["dateCreation"], "2026-03-14T08:30:00");
            // The new lot lives only at the destination.
            EXPECT_FALSE(s->version(B, "n-1", 1).has_value());
        } else {
            // m-1 was seeded at version 1 and is updated in place, which makes it 2.
            EXPECT_EQ(s->version(B, "m-1", 2), 2);
        }
    }
}

// Checks first what one accepted transfer leaves behind, then that sending it again has no effect.
// Establishment 2's log ends with four changes: q-1, q-2 and m-1 from the seeding, then the
// transfer.
TEST_P(ServerTransfer, ATransferIsPublishedToBothSidesOnceAcrossTheEnterprise) {
    const Json t = jTransfert("t-1", {{"p-1", "q-1", 4, 10, 3, {{"l-1", "n-1", "A-1", 4, 6, 0}}}});
    ASSERT_EQ(transferer(t).accepted.size(), 1);
    for (const qint64 etablissement : {1, 2}) {
        SCOPED_TRACE(etablissement);
        // The limit is far above the number of changes, so this is the whole log and its last
        // entry is the transfer.
        const auto changes = s->store->changesAfter(1, etablissement, 0, 1000);
        ASSERT_FALSE(changes.isEmpty());
        EXPECT_EQ(changes.last().entityType, T);
        EXPECT_EQ(changes.last().operation, "create");
        EXPECT_EQ(changes.last().serverVersion, 1);
        // The aggregate travels as it was sent, so that each side's contract still accepts it.
        EXPECT_EQ(s->donnees(T, "t-1", etablissement), t);
        EXPECT_EQ(Json::parse(changes.last().payload.toStdString()), t);
    }
    // The product and lot entities moved by it log no change of their own.
    EXPECT_EQ(s->store->changesAfter(1, 2, 0, 1000).size(), 4);
    // The aggregate, its line and its allocation are recorded for the enterprise, with no
    // establishment in the key. This is what lets the server recognise the transfer when the other
    // side sends it.
    EXPECT_TRUE(s->store->aggregateProcessed({1, T, "t-1"}));
    EXPECT_TRUE(s->store->lineProcessed({1, T, "t-1"}, "t-1-l1"));
    EXPECT_TRUE(s->store->allocationProcessed({1, T, "t-1"}, "t-1-l1-a1"));

    const qint64 curseur = s->store->lastCursor();
    // The state after a single application: 10 - 4 = 6, 3 + 4 = 7 and 4 in the new lot, with the
    // log no longer than before.
    const auto inchange = [&] {
        EXPECT_DOUBLE_EQ(stock("p-1", 1), 6);
        EXPECT_DOUBLE_EQ(stock("q-1", 2), 7);
        EXPECT_DOUBLE_EQ(lot("n-1", 2), 4);
        EXPECT_EQ(s->store->lastCursor(), curseur);
    };
    // The same event again, another event of the same transfer, and the destination's own event
    // of it: each answered with the stored version, none applied a second time.
    for (const auto& [eventId, ctx] :
         {std::pair{QStringLiteral("e-t"), ctxDe()}, std::pair{QStringLiteral("e-t-bis"), ctxDe()},
          std::pair{QStringLiteral("e-t-dest"), ctxDe(jetonHote, 2)}}) {
        SCOPED_TRACE(eventId.toStdString());
        // The figures before the move in this payload are stale by now, as p-1 holds 6 and not 10.
        // It is accepted because it is recognised as already stored before the stocks are
        // compared.
        const SyncPushResult r = transferer(t, ctx, eventId);
        ASSERT_EQ(r.accepted.size(), 1);
        EXPECT_EQ(r.accepted[0].serverVersion, 1);
        inchange();
    }
    // A repeat under a new event id still has that id recorded as processed.
    EXPECT_TRUE(s->store->eventProcessed("e-t-dest"));

    // An event whose id is not the aggregate's is refused before anything is read.
    const SyncPushResult r =
        s->pousser({evt("e-t2", T, "t-autre", Create, jTransfert("t-2", {{"p-1", "q-1", 1, 6, 7}}))});
    // The event names t-autre and its payload t-2. The payload states the current stocks, 6 and 7,
    // so only the difference between the ids can cause the refusal.
    ASSERT_EQ(r.rejected.size(), 1);
    EXPECT_EQ(r.rejected[0].message, MemorySynchronisationRemoteGateway::messageIdentifiantTransfert());
    inchange();
}

// The server looks for the destination product in the establishments the credential may act for,
// in their order, and keeps the first that has it. The lines must then all lead to the same
// establishment.
TEST_P(ServerTransfer, TheDestinationIsTheFirstOfTheGrantsEstablishmentsHoldingTheProduct) {
    // q-1 is in establishments 2 and 3; r-1 only in 3.
    struct Cas {
        const char* nom;
        QString jeton;
        Json transfert;
        QString conflit;
        // The stock of q-1 in establishments 2 and 3 after the case, to show which copy moved, if
        // either did.
        double q1En2, q1En3;
    };
    // With the grant 1, 2, 3, q-1 is found in establishment 2, which goes from 3 to 4, while
    // establishment 3 keeps 5. In the second case r-1 leads to establishment 3 and q-1 to 2. Its
    // source figures, 10 then 9, are right, so the split destination is the only reason to refuse.
    const QList<Cas> cas{
        {"first in the grant's order", jetonTrois, jTransfert("t-1", {{"p-1", "q-1", 1, 10, 3}}), {}, 4, 5},
        {"lines reaching two establishments", jetonTrois,
         jTransfert("t-1", {{"p-1", "q-1", 1, 10, 3}, {"p-1", "r-1", 1, 9, 1}}),
         "Tous les produits destination doivent appartenir au même établissement.", 3, 5},
        // A joining device acting for establishment 1 alone reaches no other establishment.
        {"outside the credential's grant", jetonAppareil, jTransfert("t-1", {{"p-1", "q-1", 1, 10, 3}}),
         "Produit destination introuvable ou établissement non autorisé.", 3, 5},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        SetUp();
        const SyncPushResult r = transferer(c.transfert, ctxDe(c.jeton));
        if (c.conflit.isEmpty()) {
            ASSERT_EQ(r.accepted.size(), 1);
        } else {
            ASSERT_EQ(r.conflicts.size(), 1);
            EXPECT_EQ(Json::parse(r.conflicts[0].message->toStdString())["message"], c.conflit.toStdString());
        }
        // Both copies are read in each case: a refusal must leave 3 and 5.
        EXPECT_DOUBLE_EQ(stock("q-1", 2), c.q1En2);
        EXPECT_DOUBLE_EQ(stock("q-1", 3), c.q1En3);
    }

    // The first holder's copy deleted: refused, even though establishment 3's is live.
    SetUp();
    // The deletion is sent from establishment 2, so the copy in establishment 3 stays live.
    Json supprime = jProduit("q-1", 3);
    ASSERT_EQ(s->pousser({evt("e-del", P, "q-1", SyncOperation::Delete, supprime, 1)}, ctxDe(jetonHote, 2))
                  .accepted.size(),
              1);
    // The transfer names et-3, where q-1 is live, but the search stops at establishment 2's
    // deleted copy and does not go on to the next one.
    const SyncPushResult r =
        transferer(jTransfert("t-1", {{"p-1", "q-1", 1, 10, 3}}, "et-3"), ctxDe(jetonTrois));
    ASSERT_EQ(r.conflicts.size(), 1);
    EXPECT_EQ(Json::parse(r.conflicts[0].message->toStdString())["message"],
              "Produit destination introuvable ou établissement non autorisé.");
    EXPECT_DOUBLE_EQ(stock("q-1", 3), 5);
}

// A bootstrap page uploads what a device already holds. Transfers in it are stored on both sides
// as a push would store them, but their quantities are not applied again.
TEST_P(ServerTransfer, BootstrapPagesPublishTransfersOnlyBetweenTheGrantsEstablishments) {
    const Json t = jTransfert("t-1", {{"p-1", "q-1", 4, 10, 3}});
    // Builds a page holding transfers only. The uploads below use different session names, so none
    // is taken for a page of an earlier one.
    const auto page = [](const QString& session, std::vector<Json> items) {
        return SyncBootstrapPage{session, T, 0, true, std::move(items), std::nullopt};
    };
    const SyncBootstrapResult r = s->logique->bootstrap(ctxDe(), page("session-1", {t})).result();
    EXPECT_TRUE(r.accepted);
    // One upload from the source is enough for both establishments to hold the aggregate,
    // unchanged.
    EXPECT_EQ(s->donnees(T, "t-1", 1), t);
    EXPECT_EQ(s->donnees(T, "t-1", 2), t);
    // What a device uploads happened already: no stock moves.
    EXPECT_DOUBLE_EQ(stock("p-1", 1), 10);
    EXPECT_DOUBLE_EQ(stock("q-1", 2), 3);

    // The destination's own upload of it finds it stored and adds nothing.
    const qint64 curseur = s->store->lastCursor();
    // The first upload had stored the transfer for establishment 2 too, so the server reports that
    // it has data, and the cursor stays where it was.
    EXPECT_TRUE(s->logique->bootstrap(ctxDe(jetonHote, 2), page("session-2", {t})).result().serverHasData);
    EXPECT_EQ(s->store->lastCursor(), curseur);

    // A joining device acting for establishment 1 alone may not publish into establishment 2.
    QString refus;
    // A refused page comes back as an exception, where a refused push is listed in its result.
    // refus stays empty if nothing is thrown, and the comparison below then shows it.
    try {
        s->logique
            ->bootstrap(ctxDe(jetonAppareil),
                        page("session-3", {jTransfert("t-2", {{"p-1", "q-1", 1, 10, 3}})}))
            .result();
    } catch (const ZelvanException& e) {
        refus = e.message();
    }
    EXPECT_EQ(refus, MemorySynchronisationRemoteGateway::messageBootstrapTransfert());
    // The whole transfer is refused, so it is not kept even for establishment 1, for which the
    // device may act.
    EXPECT_FALSE(s->version(T, "t-2", 1).has_value());
    EXPECT_FALSE(s->version(T, "t-2", 2).has_value());
    EXPECT_EQ(s->store->lastCursor(), curseur);
}

// The names follow the order of the values: index 0 is serveurMemoire and 1 is serveurSqlite.
INSTANTIATE_TEST_SUITE_P(Stores, ServerTransfer, ::testing::Values(&serveurMemoire, &serveurSqlite),
                         [](const auto& info) { return info.index == 0 ? "Memory" : "Sqlite"; });
