/*
 * Builds JSON bodies in memory for sync tests and turns them into bytes. enTete writes the fields
 * the envelopes have in common, then push, pull and bootstrap add their own; push takes its events
 * from evenementProduit, and pushDeClient rewrites the first event of such a push. Builders return
 * a fresh object by value, so a test can alter one field without affecting another test. The
 * ordered JSON type keeps fields in the order they were written.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan::test {

// Small bodies of the "/sync/" routes that the validator accepts as they stand; each case of
// the tables changes one thing in one of them.
inline nlohmann::ordered_json evenementProduit(const std::string& syncId = "p-1") {
    // The id is spliced into the text before parsing, so it must hold no quote or backslash, or
    // parse may throw. With "p-2" the eventId is "evt-p-2", while entityId and the payload's
    // syncId are both "p-2".
    return nlohmann::ordered_json::parse(R"({"eventId": "evt-)" + syncId + R"(", "entityType": "product",
      "entityId": ")" + syncId + R"(", "operation": "update", "localVersion": 2, "scope": "establishment",
      "expectedServerVersion": 1,
      "payload": {"syncId": ")" + syncId +
                                         R"(", "nom": "Savon", "prixVente": 1500, "stock": 12.5,
                  "actif": 1, "entrepriseId": 1},
      "createdAtUtc": "2026-03-05T09:00:00.000Z"})");
}

inline nlohmann::ordered_json vente(const std::string& id) {
    // The amounts agree with one another: one article sold at 25.0 and bought at 10.0 gives a
    // total of 25.0, a cost of 10.0 and a profit of 15.0, on the line as in the header. An id of
    // "v-1" gives the line id "v-1-1".
    return nlohmann::ordered_json::parse(R"({
      "schema": "ZELVAN_SALE_AGGREGATE", "version": 1, "aggregateSyncId": ")" +
                                         id + R"(", "action": "sale",
      "dateVente": "2026-03-05T10:00:00.000000", "reference": ")" +
                                         id + R"(", "clientSyncId": null,
      "clientNom": null, "modePaiement": "ESPECES", "montantTotal": 25.0, "montantEncaisse": 25.0,
      "coutTotal": 10.0, "benefice": 15.0, "nombreArticles": 1,
      "lines": [{"lineSyncId": ")" + id + R"(-1", "productSyncId": "p-1", "nomProduit": "Savon",
                 "quantite": 1, "quantiteX2": 2, "prixAchatUnitaire": 10.0, "prixVenteUnitaire": 25.0,
                 "sousTotal": 25.0, "beneficeLigne": 15.0, "codeBarres": null}]})");
}

inline nlohmann::ordered_json evenementVente(const std::string& id) {
    nlohmann::ordered_json e = nlohmann::ordered_json::object();
    e["eventId"] = "evt-" + id;
    e["entityType"] = "saleAggregate";
    e["entityId"] = id;
    e["operation"] = "create";
    e["localVersion"] = 1;
    e["scope"] = "establishment";
    // Assigning nullptr stores a JSON null, so the key is still present in the dumped body.
    e["expectedServerVersion"] = nullptr;
    e["payload"] = vente(id);
    e["createdAtUtc"] = "2026-03-05T09:00:00.000Z";
    return e;
}

inline nlohmann::ordered_json enTete(const char* schema) {
    nlohmann::ordered_json corps = nlohmann::ordered_json::object();
    corps["schema"] = schema;
    corps["version"] = 1;
    corps["deviceId"] = "poste-2";
    corps["entrepriseId"] = 1;
    corps["etablissementId"] = 1;
    return corps;
}

inline nlohmann::ordered_json push(int evenements = 1) {
    auto corps = enTete("ZELVAN_SYNC_BATCH");
    corps["userId"] = 7;
    // Set before the loop so that push(0) still carries an empty array. push(3) holds p-1, p-2 and
    // p-3.
    corps["events"] = nlohmann::ordered_json::array();
    for (int i = 1; i <= evenements; ++i)
        corps["events"].push_back(evenementProduit("p-" + std::to_string(i)));
    return corps;
}

inline nlohmann::ordered_json pull() {
    auto corps = enTete("ZELVAN_SYNC_BATCH");
    // The cursor travels as a string, not as a number.
    corps["cursor"] = "42";
    return corps;
}

inline nlohmann::ordered_json bootstrap() {
    auto corps = enTete("ZELVAN_SYNC_BOOTSTRAP");
    corps["sessionId"] = "session-1";
    corps["entityType"] = "product";
    corps["page"] = 0;
    // Page 0 is also the last one, so this body is a whole session by itself.
    corps["isLastPage"] = true;
    corps["items"] = nlohmann::ordered_json::parse(R"([{"syncId": "p-1", "nom": "Savon"},
                                                        {"syncId": "p-2", "nom": "Sel"}])");
    return corps;
}

// A customer's change, whose row carries dates.
inline nlohmann::ordered_json pushDeClient() {
    auto corps = push();
    // A reference into corps: adding events while it is in use could invalidate it. The eventId,
    // operation and versions stay those of the product event.
    auto& e = corps["events"][0];
    e["entityType"] = "client";
    e["entityId"] = "c-1";
    e["payload"] = nlohmann::ordered_json::parse(R"({"syncId": "c-1", "nom": "Awa", "telephone": "770000000",
        "dateCreation": "2026-03-01T08:00:00.000", "dateModification": "2026-03-05T10:00:00.000"})");
    return corps;
}

inline QByteArray octets(const nlohmann::ordered_json& corps) {
    // dump writes compact text and throws if a string is not valid UTF-8.
    return QByteArray::fromStdString(corps.dump());
}

} // namespace zelvan::test

namespace zelvan::test {

// A closed inventory of `lignes` counted lines, as its writer hands it.
inline nlohmann::ordered_json inventaire(int lignes) {
    auto a = nlohmann::ordered_json::parse(R"({"schema": "ZELVAN_INVENTORY_AGGREGATE", "version": 1,
        "aggregateSyncId": "inventory-9", "action": "close", "reference": "INV-20260305-0001",
        "openedAt": "2026-03-05T08:00:00", "closedAt": "2026-03-05T10:00:00", "status": "valide",
        "user": "Awa", "observation": null})");
    auto liste = nlohmann::ordered_json::array();
    // Line numbers start at 0, and zero lines leave an empty array. The delta is counted minus
    // reference: 1 - 2 = -1.
    for (int i = 0; i < lignes; ++i)
        liste.push_back(nlohmann::ordered_json{{"lineSyncId", "line-" + std::to_string(i)},
                                               {"productSyncId", "product-" + std::to_string(i)},
                                               {"referenceStock", 2},
                                               {"countedStock", 1},
                                               {"delta", -1},
                                               {"lotLines", nullptr}});
    a["lines"] = liste;
    return a;
}

} // namespace zelvan::test
