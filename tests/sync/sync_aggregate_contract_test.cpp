/*
 * Checks the contracts of the sale and financial aggregates by breaking valid payloads one rule at
 * a time. Builder functions return a complete JSON payload, a case alters it, and a helper turns
 * the result of validate into a message or "<valide>". Comparing exact messages, not just the fact
 * of a refusal, also pins down which rule answers. Separate tests confirm that accepted payloads
 * come back as the same object.
 */
#include "core/format_error.h"
#include "sync/sync_financial_aggregate.h"
#include "sync/sync_sale_aggregate.h"

#include <QList>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvan;
using nlohmann::ordered_json;

namespace {

ordered_json venteValide() {
    return ordered_json::parse(R"({
      "schema": "ZELVAN_SALE_AGGREGATE", "version": 1, "aggregateSyncId": "VTE-1", "action": "sale",
      "dateVente": "2026-03-05T10:00:00.000000", "reference": "VTE-1", "clientSyncId": null,
      "clientNom": null, "modePaiement": "ESPECES", "montantTotal": 75.0, "montantEncaisse": 75.0,
      "coutTotal": 30.0, "benefice": 45.0, "nombreArticles": 3,
      "lines": [
        {"lineSyncId": "VTE-1-1", "productSyncId": "product-a", "nomProduit": "A", "quantite": 1.5,
         "quantiteX2": 3, "prixAchatUnitaire": 10.0, "prixVenteUnitaire": 25.0, "sousTotal": 38.0,
         "beneficeLigne": 23.0, "codeBarres": null},
        {"lineSyncId": "VTE-1-2", "productSyncId": "product-b", "nomProduit": "B", "quantite": 1.5,
         "quantiteX2": 3, "prixAchatUnitaire": 10.0, "prixVenteUnitaire": 25.0, "sousTotal": 37.0,
         "beneficeLigne": 22.0, "codeBarres": "123",
         "lotAllocations": [
           {"allocationSyncId": "VTE-1-2-1", "lotSyncId": "batch-1", "numeroLot": "L1", "quantite": 1.0,
            "quantiteX2": 2, "dateEntree": null, "dateFabrication": null, "datePeremption": null, "prixAchat": null},
           {"allocationSyncId": "VTE-1-2-2", "lotSyncId": "batch-2", "numeroLot": "L2", "quantite": 0.5,
            "quantiteX2": 1, "dateEntree": null, "dateFabrication": null, "datePeremption": null, "prixAchat": 9.5}
         ]}
      ]})");
}

// The angle brackets keep the accepted result apart from a real message. Only FormatError is
// caught, so a JSON library exception from a wrongly typed value would fail the test.
QString messageVente(const ordered_json& payload) {
    try {
        SyncSaleAggregate::validate(payload);
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("<valide>");
}

// One broken payload: casser alters a valid sale in place, and message is the exact refusal
// expected.
struct Cassure {
    const char* nom;
    std::function<void(ordered_json&)> casser;
    QString message;
};

} // namespace

TEST(SyncSaleAggregate, ValidPayloadsComeBackUnchanged) {
    const ordered_json vente = venteValide();
    // Compares addresses, not contents: validate must return a reference to its own argument,
    // without a copy.
    EXPECT_EQ(&SyncSaleAggregate::validate(vente), &vente);

    ordered_json annulation = venteValide();
    annulation["action"] = "cancellation";
    // Needed once the action is a cancellation; the next test removes this condition and expects a
    // refusal.
    annulation["originalAggregateSyncId"] = "VTE-1";
    // Zero is the lowest stock projection accepted; -1 is refused in the next test.
    annulation["lines"][0]["serverStockAfter"] = 0;
    annulation["lines"][1]["lotAllocations"][0]["serverQuantityAfter"] = 4.0;
    // Without `quantiteX2`, half units come from the quantity doubled.
    annulation["lines"][1]["lotAllocations"][1].erase("quantiteX2");
    // The second allocation now counts 0.5 x 2 = 1 half unit, so 2 + 1 still equals the 3 of the
    // line.
    EXPECT_EQ(messageVente(annulation), QStringLiteral("<valide>"));

    ordered_json sansAction = venteValide();
    // A missing action is accepted, whereas an unknown one such as "refund" is refused.
    sansAction.erase("action");
    EXPECT_EQ(messageVente(sansAction), QStringLiteral("<valide>"));
}

TEST(SyncSaleAggregate, EachRuleRefusesItsBrokenPayload) {
    const QString contrat = SyncSaleAggregate::messageContrat();
    const QString incomplete = SyncSaleAggregate::messageIncomplete();
    const QString ligne = SyncSaleAggregate::messageLigne();
    const QString allocation = SyncSaleAggregate::messageAllocation();
    // Messages go from the outside in: envelope, required header fields, line, then allocation.
    // Wrong kinds, such as a version given as text or lines given as an object, must end in the
    // same FormatError as wrong values. In the last two rows each part is well formed but the sums
    // differ: 2 + 0 half units against a line of 3, then 2 + 1 against a line of 2.
    const QList<Cassure> cas{
        {"unknown key", [](ordered_json& p) { p["remise"] = 0.0; }, contrat},
        {"other schema", [](ordered_json& p) { p["schema"] = "ZELVAN_SALE"; }, contrat},
        {"version 2", [](ordered_json& p) { p["version"] = 2; }, contrat},
        {"version as text", [](ordered_json& p) { p["version"] = "1"; }, contrat},
        {"not an object", [](ordered_json& p) { p = ordered_json::array(); }, contrat},
        {"blank aggregate id", [](ordered_json& p) { p["aggregateSyncId"] = "  "; }, incomplete},
        {"no reference", [](ordered_json& p) { p.erase("reference"); }, incomplete},
        {"unknown action", [](ordered_json& p) { p["action"] = "refund"; }, incomplete},
        {"cancellation without original", [](ordered_json& p) { p["action"] = "cancellation"; }, incomplete},
        {"empty lines", [](ordered_json& p) { p["lines"] = ordered_json::array(); }, incomplete},
        {"lines not a list", [](ordered_json& p) { p["lines"] = ordered_json::object(); }, incomplete},
        {"unknown line key", [](ordered_json& p) { p["lines"][0]["remise"] = 1; }, ligne},
        {"blank product id", [](ordered_json& p) { p["lines"][0]["productSyncId"] = " "; }, ligne},
        {"no line id", [](ordered_json& p) { p["lines"][0].erase("lineSyncId"); }, ligne},
        {"zero half units", [](ordered_json& p) { p["lines"][0]["quantiteX2"] = 0; }, ligne},
        {"quantity below a half",
         [](ordered_json& p) {
             // Without this erase the line would keep its 3 half units and 0.2 would not be used.
             // Once it is gone, 0.2 x 2 = 0.4 does not reach one half unit.
             p["lines"][0].erase("quantiteX2");
             p["lines"][0]["quantite"] = 0.2;
         },
         ligne},
        {"line not a map", [](ordered_json& p) { p["lines"][0] = "ligne"; }, ligne},
        {"negative stock projection", [](ordered_json& p) { p["lines"][0]["serverStockAfter"] = -1; },
         SyncSaleAggregate::messageProjectionStock()},
        {"stock projection as text", [](ordered_json& p) { p["lines"][0]["serverStockAfter"] = "3"; },
         SyncSaleAggregate::messageProjectionStock()},
        {"empty allocation list",
         [](ordered_json& p) { p["lines"][0]["lotAllocations"] = ordered_json::array(); },
         SyncSaleAggregate::messageAllocations()},
        {"unknown allocation key", [](ordered_json& p) { p["lines"][1]["lotAllocations"][0]["lotId"] = 4; },
         allocation},
        {"blank lot id", [](ordered_json& p) { p["lines"][1]["lotAllocations"][0]["lotSyncId"] = ""; },
         allocation},
        {"zero allocation", [](ordered_json& p) { p["lines"][1]["lotAllocations"][0]["quantite"] = 0.0; },
         allocation},
        {"allocations short of the line",
         [](ordered_json& p) { p["lines"][1]["lotAllocations"][1]["quantiteX2"] = 0; },
         SyncSaleAggregate::messageAllocationsIncompletes()},
        {"allocations beyond the line", [](ordered_json& p) { p["lines"][1]["quantiteX2"] = 2; },
         SyncSaleAggregate::messageAllocationsIncompletes()},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new sale for each case, because casser changes it in place, once even replacing the
        // whole object with an array.
        ordered_json p = venteValide();
        c.casser(p);
        EXPECT_EQ(messageVente(p), c.message);
    }
}

namespace {

// A receivable just opened: nothing is paid, so the balance equals the initial 6000.0. A null
// partySyncId and an empty partyName are accepted.
ordered_json creationValide() {
    return ordered_json::parse(R"({"schema": "ZELVAN_RECEIVABLE_AGGREGATE", "version": 1,
      "aggregateSyncId": "CRE-1", "action": "create", "accountSyncId": "CRE-1", "originReference": "VTE-1",
      "partySyncId": null, "partyName": "", "initialAmount": 6000.0, "paidAmount": 0.0, "balance": 6000.0,
      "status": "OUVERTE", "createdAt": "2026-03-05T10:00:00.000"})");
}

// A payment carries its own identity and amount but none of the account's figures. It points to
// the account of creationValide() through accountSyncId.
ordered_json paiementValide() {
    return ordered_json::parse(R"({"schema": "ZELVAN_RECEIVABLE_AGGREGATE", "version": 1,
      "aggregateSyncId": "PCR-1", "action": "payment", "accountSyncId": "CRE-1", "paymentSyncId": "PCR-1",
      "paymentAmount": 2500.0, "paymentMode": "ESPECES", "paymentDate": "2026-03-06T10:00:00.000",
      "observation": ""})");
}

// The type is passed beside the payload because validate compares the two; most cases here use the
// receivable default.
QString messageFinancier(const ordered_json& payload,
                         const QString& type = QStringLiteral("receivableAggregate")) {
    try {
        SyncFinancialAggregate::validate(type, payload);
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("<valide>");
}

} // namespace

TEST(SyncFinancialAggregate, AcceptsTheWrittenFormsUnchanged) {
    const ordered_json creation = creationValide();
    EXPECT_EQ(&SyncFinancialAggregate::validate(QStringLiteral("receivableAggregate"), creation), &creation);
    EXPECT_EQ(messageFinancier(paiementValide()), QStringLiteral("<valide>"));
    ordered_json annulation = paiementValide();
    annulation["action"] = "paymentCancellation";
    // A payment cancellation keeps the payment fields and adds the id of the payment it
    // compensates.
    annulation["compensatesPaymentSyncId"] = "PCR-0";
    EXPECT_EQ(messageFinancier(annulation), QStringLiteral("<valide>"));
    ordered_json dette = creationValide();
    // Only the schema changes: receivables and payables share the same shape. The payload then
    // passes as a payable and is refused as a receivable, so the schema must match the type.
    dette["schema"] = "ZELVAN_PAYABLE_AGGREGATE";
    EXPECT_EQ(messageFinancier(dette, QStringLiteral("payableAggregate")), QStringLiteral("<valide>"));
    EXPECT_EQ(messageFinancier(dette), SyncFinancialAggregate::messageContrat());
}

TEST(SyncFinancialAggregate, EachBreachGivesItsMessage) {
    const QString contrat = SyncFinancialAggregate::messageContrat();
    const QString reglement = SyncFinancialAggregate::messageReglement();
    // Each case builds its whole payload, since some start from a creation and others from a
    // payment. Faults in the common fields give the contract message, and faults in the payment's
    // own fields give the settlement message.
    const QList<std::tuple<const char*, std::function<ordered_json()>, QString>> cas{
        {"extra key",
         [] {
             auto p = creationValide();
             p["remise"] = 1;
             return p;
         },
         contrat},
        {"version 2",
         [] {
             auto p = creationValide();
             p["version"] = 2;
             return p;
         },
         contrat},
        {"empty account",
         [] {
             auto p = creationValide();
             // A single space counts as empty, so testing only for a missing or zero-length value
             // would let this through.
             p["accountSyncId"] = " ";
             return p;
         },
         contrat},
        {"no aggregate id",
         [] {
             auto p = creationValide();
             p.erase("aggregateSyncId");
             return p;
         },
         contrat},
        {"action update",
         [] {
             auto p = creationValide();
             // The accepted tests use create, payment and paymentCancellation; an action outside
             // the contract is refused even when the other fields are valid.
             p["action"] = "update";
             return p;
         },
         contrat},
        {"no schema",
         [] {
             auto p = creationValide();
             p.erase("schema");
             return p;
         },
         contrat},
        {"payment without id",
         [] {
             auto p = paiementValide();
             // The payload keeps its aggregateSyncId, which holds the same "PCR-1", but that does
             // not stand in for the payment id.
             p.erase("paymentSyncId");
             return p;
         },
         reglement},
        {"payment of zero",
         [] {
             auto p = paiementValide();
             // Zero is refused with the same message as the missing amount below.
             p["paymentAmount"] = 0.0;
             return p;
         },
         reglement},
        {"payment without amount",
         [] {
             auto p = paiementValide();
             p.erase("paymentAmount");
             return p;
         },
         reglement},
    };
    // The case name is streamed into the failure text, since the payloads alone would not tell
    // which row failed.
    for (const auto& [nom, construire, message] : cas)
        EXPECT_EQ(messageFinancier(construire()), message) << nom;
}
