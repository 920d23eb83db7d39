/*
 * Checks the contract of the purchase aggregate: what is accepted, and which message answers each
 * broken rule. The tests start from achat(), alter the copy and pass it to refus(), which gives an
 * empty string when validate accepts it. The lot rules depend on suiviLots: the tracked line has
 * one allocation covering its whole quantity, the untracked line has none.
 */
#include "core/format_error.h"
#include "sync/sync_purchase_aggregate.h"

#include <QList>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvan;
using Json = nlohmann::ordered_json;

namespace {

// A purchase of one plain line and one lot-tracked line, as the direct purchase writes it.
Json achat() {
    // The figures agree: 10.0 x 200.0 = 2000.0 and 1.5 x 400.0 = 600.0 make 2600.0, all of it
    // paid, so resteAPayer is 0.0. nombreArticles is the sum of the quantities, 10.0 + 1.5 = 11.5.
    return Json::parse(R"({"schema":"ZELVAN_PURCHASE_AGGREGATE","version":1,"aggregateSyncId":"ACH-1",
        "action":"purchase","dateAchat":"2026-03-05T10:00:00.000000","reference":"ACH-1","supplierSyncId":null,
        "fournisseurNom":null,"modePaiement":"ESPECES","montantTotal":2600.0,"montantDecaisse":2600.0,
        "resteAPayer":0.0,"nombreArticles":11.5,"lines":[
        {"lineSyncId":"ACH-1-1","productSyncId":"product-riz","nomProduit":"Riz","quantite":10.0,
         "prixAchatUnitaire":200.0,"sousTotal":2000.0,"codeBarres":null,"suiviLots":false},
        {"lineSyncId":"ACH-1-2","productSyncId":"product-lait","nomProduit":"Lait","quantite":1.5,
         "prixAchatUnitaire":400.0,"sousTotal":600.0,"codeBarres":null,"suiviLots":true,
         "lotAllocations":[{"allocationSyncId":"ACH-1-2-1","lotSyncId":"batch-1","numeroLot":"L-01",
         "quantite":1.5,"dateEntree":null,"dateFabrication":null,"datePeremption":null,"prixAchat":400.0}]}]})");
}

// An empty result means accepted, so each refusal has to carry a non-empty message to be told
// apart.
QString refus(const Json& payload) {
    try {
        SyncPurchaseAggregate::validate(payload);
    } catch (const FormatError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(SyncPurchaseAggregate, AcceptsAPurchaseAndACancellation) {
    EXPECT_EQ(refus(achat()), QString());
    Json annulation = achat();
    annulation["action"] = "cancellation";
    // Required with a cancellation; the same action without it is refused in the next test.
    annulation["originalAggregateSyncId"] = "ACH-0";
    EXPECT_EQ(refus(annulation), QString());
    Json sansAction = achat();
    sansAction.erase("action");
    EXPECT_EQ(refus(sansAction), QString());
}

TEST(SyncPurchaseAggregate, EachRuleRefusesItsBrokenPayload) {
    struct Cas {
        const char* nom;
        std::function<void(Json&)> casser;
        QString message;
    };
    // A line that is not an object has its own message, apart from a line with bad fields. The lot
    // rows work on the tracked line: a second copy of its allocation breaks the limit of one, and
    // 1.0 against the line's 1.5 breaks the equal quantities. The last row copies that valid
    // allocation to the untracked line, where its presence alone is the fault.
    const QList<Cas> cas{
        {"unknown key", [](Json& p) { p["clientNom"] = "x"; }, SyncPurchaseAggregate::messageContrat()},
        {"other schema", [](Json& p) { p["schema"] = "ZELVAN_SALE_AGGREGATE"; },
         SyncPurchaseAggregate::messageContrat()},
        {"version 2", [](Json& p) { p["version"] = 2; }, SyncPurchaseAggregate::messageContrat()},
        {"blank reference", [](Json& p) { p["reference"] = "  "; },
         SyncPurchaseAggregate::messageIncomplet()},
        {"cancellation without its original", [](Json& p) { p["action"] = "cancellation"; },
         SyncPurchaseAggregate::messageIncomplet()},
        {"no lines", [](Json& p) { p["lines"] = Json::array(); }, SyncPurchaseAggregate::messageIncomplet()},
        {"a line that is no map", [](Json& p) { p["lines"][0] = "ligne"; },
         SyncPurchaseAggregate::messageLigneObjet()},
        {"a line key of a sale", [](Json& p) { p["lines"][0]["prixVenteUnitaire"] = 1; },
         SyncPurchaseAggregate::messageLigne()},
        {"no product identity", [](Json& p) { p["lines"][0]["productSyncId"] = ""; },
         SyncPurchaseAggregate::messageLigne()},
        {"zero quantity", [](Json& p) { p["lines"][0]["quantite"] = 0; },
         SyncPurchaseAggregate::messageLigne()},
        {"two lots on a tracked line",
         [](Json& p) { p["lines"][1]["lotAllocations"].push_back(p["lines"][1]["lotAllocations"][0]); },
         SyncPurchaseAggregate::messageAllocation()},
        {"lot quantity off the line", [](Json& p) { p["lines"][1]["lotAllocations"][0]["quantite"] = 1.0; },
         SyncPurchaseAggregate::messageAllocation()},
        {"no lot number", [](Json& p) { p["lines"][1]["lotAllocations"][0]["numeroLot"] = " "; },
         SyncPurchaseAggregate::messageAllocation()},
        {"a lot on an untracked line",
         [](Json& p) { p["lines"][0]["lotAllocations"] = p["lines"][1]["lotAllocations"]; },
         SyncPurchaseAggregate::messageAllocationInattendue()},
    };
    for (const auto& c : cas) {
        // Built anew for each case, so one breakage cannot hide behind an earlier one.
        Json payload = achat();
        c.casser(payload);
        EXPECT_EQ(refus(payload), c.message) << c.nom;
    }
}
