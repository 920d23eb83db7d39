/*
 * Checks what three aggregate validators accept and refuse: inventory, stock transfer and
 * enterprise security. Each rule test starts from a small document that passes, lets a table row
 * alter a fresh copy, and compares the outcome, reduced to a text by messageDe, with the one the
 * row expects. The inventory and transfer validators hand back the very object they were given,
 * while the security validator returns a rewritten canonical document. The base documents must
 * stay valid, since a fault in one of them would show up in the rows built on it.
 */
#include "core/format_error.h"
#include "core/zelvan_exception.h"
#include "sync/sync_enterprise_security_aggregate.h"
#include "sync/sync_inventory_aggregate.h"
#include "sync/sync_stock_transfer_aggregate.h"

#include <QByteArray>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvan;
using Json = nlohmann::ordered_json;

namespace {

// What a contract must say of a changed aggregate: accepted, refused with this message, or
// a type fault (ArgumentError).
struct Cas {
    // Printed through SCOPED_TRACE when a row fails: the rows of a table share the same
    // assertions, so the line of the failure alone would not tell them apart.
    const char* cas;
    // Edits the row's own copy in place. Where one change upsets two rules, the expected message
    // also fixes which check speaks first.
    std::function<void(Json&)> changer;
    QString message; // empty: accepted; "type": ArgumentError
};

// Turns the outcome of a validation into one comparable text, so that accepted, refused and
// wrongly typed documents fit the same table column. An exception of another kind is not caught
// here and fails the test that called it.
QString messageDe(const std::function<void()>& valider) {
    try {
        valider();
    } catch (const FormatError& e) {
        // The whole sentence is kept, because the tables tell one rule from another by its message
        // and not by the exception type.
        return e.message();
    } catch (const ArgumentError&) {
        // A fixed word stands for the type fault: the tables check that a value of the wrong JSON
        // type is told apart from a broken rule, not how that fault is worded.
        return QStringLiteral("type");
    }
    // An accepted document gives a null QString, which compares equal to the empty message of the
    // accepted rows.
    return {};
}

Json inventaire() {
    return Json::parse(R"({
        "schema": "ZELVAN_INVENTORY_AGGREGATE", "version": 1, "aggregateSyncId": "inventory-1",
        "action": "close", "reference": "INV-20260305-0001", "openedAt": "2026-03-05T08:00:00",
        "closedAt": "2026-03-05T10:00:00", "status": "valide", "user": "Awa", "observation": null,
        "lines": [
          {"lineSyncId": "l1", "productSyncId": "product-1", "productName": "Riz", "referenceStock": 10,
           "countedStock": 7.5, "delta": -2.5, "serverStockAfter": 7.5,
           "lotLines": [{"lineSyncId": "ll1", "lotSyncId": "batch-1", "referenceQuantity": 4,
                         "countedQuantity": 3, "delta": -1, "serverQuantityAfter": 3}]},
          {"lineSyncId": "l2", "productSyncId": "product-2", "referenceStock": 0, "countedStock": 1,
           "delta": 1, "lotLines": null}
        ]})");
}

// Pairs each single change with the refusal it must bring. Faults of the header and of the page
// give the contract message, an empty or non-list "lines" has its own, and faults inside a line or
// a lot give the message of that level. A number replaced by a text is a type fault instead of a
// rule's sentence.
TEST(SyncInventoryAggregate, EachRuleRefusesWithItsSentence) {
    const QString contrat = SyncInventoryAggregate::messageContrat();
    const QString incoherente = SyncInventoryAggregate::messageLigneIncoherente();
    const QString lot = SyncInventoryAggregate::messageLotIncoherent();
    // Ids are compared after trimming, so " l1 " repeats "l1". The tolerance on a delta is shown
    // from both sides: -2.5000005 is 0.0000005 away from -2.5 and passes, while -2 is 0.5 away and
    // is refused. A version written 1.0 counts as 1.
    const Cas cas[] = {
        {"valid", [](Json&) {}, {}},
        {"unknown key", [](Json& a) { a["extra"] = 1; }, contrat},
        {"other schema", [](Json& a) { a["schema"] = "X"; }, contrat},
        {"version 2", [](Json& a) { a["version"] = 2; }, contrat},
        {"version 1.0", [](Json& a) { a["version"] = 1.0; }, {}},
        {"no action", [](Json& a) { a.erase("action"); }, contrat},
        {"blank reference", [](Json& a) { a["reference"] = "  "; }, contrat},
        {"blank aggregate id", [](Json& a) { a["aggregateSyncId"] = ""; }, contrat},
        {"no lines", [](Json& a) { a["lines"] = Json::array(); }, SyncInventoryAggregate::messageSansLigne()},
        {"lines not a list", [](Json& a) { a["lines"] = "l"; }, SyncInventoryAggregate::messageSansLigne()},
        {"line not an object", [](Json& a) { a["lines"][1] = 3; }, SyncInventoryAggregate::messageLigne()},
        {"line key unknown", [](Json& a) { a["lines"][1]["x"] = 1; }, incoherente},
        {"ids equal after trimming", [](Json& a) { a["lines"][1]["lineSyncId"] = " l1 "; }, incoherente},
        {"blank product", [](Json& a) { a["lines"][1]["productSyncId"] = " "; }, incoherente},
        {"delta off", [](Json& a) { a["lines"][0]["delta"] = -2; }, incoherente},
        {"delta within 1e-6", [](Json& a) { a["lines"][0]["delta"] = -2.5000005; }, {}},
        {"negative count",
         [](Json& a) {
             // The delta is moved along with the count, since -1 - 0 = -1 keeps the equation true.
             // The negative count is then the one thing left to refuse; with the old delta of 1
             // the row would pass even if the sign were not checked.
             a["lines"][1]["countedStock"] = -1;
             a["lines"][1]["delta"] = -1;
         },
         incoherente},
        {"missing reference stock", [](Json& a) { a["lines"][1].erase("referenceStock"); }, incoherente},
        {"stock as text", [](Json& a) { a["lines"][1]["countedStock"] = "1"; }, QStringLiteral("type")},
        {"lot lines as text", [](Json& a) { a["lines"][1]["lotLines"] = "x"; }, QStringLiteral("type")},
        {"lot line not an object", [](Json& a) { a["lines"][0]["lotLines"][0] = 1; },
         SyncInventoryAggregate::messageLot()},
        {"lot line without delta", [](Json& a) { a["lines"][0]["lotLines"][0].erase("delta"); }, lot},
        {"lot delta off", [](Json& a) { a["lines"][0]["lotLines"][0]["delta"] = 1; }, lot},
        {"blank lot", [](Json& a) { a["lines"][0]["lotLines"][0]["lotSyncId"] = ""; }, lot},
        {"page 1 of 2",
         [](Json& a) {
             // The base document has no page at all and is accepted, so the member is optional.
             // When present, its index starts at 1 and may reach the count: 1 and 2 of 2 pass, 0
             // and 3 of 2 do not.
             a["page"] = Json{{"index", 1}, {"count", 2}};
         },
         {}},
        {"page 2 of 2",
         [](Json& a) {
             a["page"] = Json{{"index", 2}, {"count", 2}};
         },
         {}},
        {"page index 0",
         [](Json& a) {
             a["page"] = Json{{"index", 0}, {"count", 2}};
         },
         contrat},
        {"page past its count",
         [](Json& a) {
             a["page"] = Json{{"index", 3}, {"count", 2}};
         },
         contrat},
        {"page index decimal",
         [](Json& a) {
             // Unlike the version, where 1.0 is taken as 1, an index with a fractional part has no
             // whole value to stand for and is refused.
             a["page"] = Json{{"index", 1.5}, {"count", 2}};
         },
         contrat},
        {"page with another key",
         [](Json& a) {
             // The page object is closed like the document's top level: a key beyond index and
             // count is refused even when both of these are right.
             a["page"] = Json{{"index", 1}, {"count", 2}, {"x", 0}};
         },
         contrat},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.cas);
        // Built anew for each row, so that a change made by one row cannot leak into the next.
        Json a = inventaire();
        c.changer(a);
        // A failed comparison does not stop the loop, so one run reports all the rows that
        // disagree.
        EXPECT_EQ(messageDe([&] { SyncInventoryAggregate::validate(a); }), c.message);
        if (c.message.isEmpty()) {
            EXPECT_EQ(&SyncInventoryAggregate::validate(a), &a); // the very map, unchanged
        }
    }
}

Json transfert() {
    return Json::parse(R"({
        "schema": "ZELVAN_STOCK_TRANSFER_AGGREGATE", "version": 1, "aggregateSyncId": "transfer-1",
        "reference": "TRF-1", "action": "transfer", "enterpriseUuid": "e-1",
        "sourceEstablishmentUuid": "et-a", "destinationEstablishmentUuid": "et-b",
        "occurredAt": "2026-03-05T10:00:00", "reason": "Réassort", "observation": null, "user": "Awa",
        "lines": [
          {"lineSyncId": "t1", "sourceProductSyncId": "product-a", "destinationProductSyncId": "product-b",
           "quantity": 4, "sourceStockBefore": 10, "sourceStockAfter": 6, "destinationStockBefore": 0,
           "destinationStockAfter": 4,
           "lotAllocations": [
             {"allocationSyncId": "al1", "sourceLotSyncId": "batch-a1", "destinationLotSyncId": "batch-b1",
              "lotNumber": "L1", "quantity": 1.5, "sourceQuantityBefore": 2, "sourceQuantityAfter": 0.5,
              "destinationQuantityBefore": 0, "destinationQuantityAfter": 1.5, "manufacturedAt": null,
              "expiresAt": "2027-01-01", "purchasePrice": 300},
             {"allocationSyncId": "al2", "sourceLotSyncId": "batch-a2", "destinationLotSyncId": "batch-b2",
              "quantity": 2.5, "sourceQuantityBefore": 2.5, "sourceQuantityAfter": 0,
              "destinationQuantityBefore": 1, "destinationQuantityAfter": 3.5}]},
          {"lineSyncId": "t2", "sourceProductSyncId": "product-c", "destinationProductSyncId": "product-d",
           "quantity": 1, "sourceStockBefore": 1, "sourceStockAfter": 0, "destinationStockBefore": 2,
           "destinationStockAfter": 3, "lotAllocations": null}
        ]})");
}

// Walks the rules from the header down to the lots. A missing or negative stock gives one message
// and stocks that do not match the quantity give another, so a row that touches a stock must say
// which of the two it means.
TEST(SyncStockTransferAggregate, EachRuleRefusesWithItsSentence) {
    using T = SyncStockTransferAggregate;
    // Establishments are compared as written: "et-a" twice is refused, while "ET-A" against "et-a"
    // passes. A quantity must be above 0, and a text in its place is a type fault. The tolerance
    // holds here too: 0.0000005 instead of 0 passes, 0.5 does not.
    const Cas cas[] = {
        {"valid", [](Json&) {}, {}},
        {"unknown key", [](Json& a) { a["x"] = 1; }, T::messageContrat()},
        {"other action", [](Json& a) { a["action"] = "move"; }, T::messageContrat()},
        {"blank enterprise", [](Json& a) { a["enterpriseUuid"] = " "; }, T::messageContrat()},
        {"same establishment", [](Json& a) { a["destinationEstablishmentUuid"] = "et-a"; },
         T::messageContrat()},
        {"establishments differing by case", [](Json& a) { a["destinationEstablishmentUuid"] = "ET-A"; }, {}},
        {"no lines", [](Json& a) { a["lines"] = Json::array(); }, T::messageSansLigne()},
        {"repeated line id", [](Json& a) { a["lines"][1]["lineSyncId"] = "t1 "; }, T::messageLigne()},
        {"quantity missing", [](Json& a) { a["lines"][1].erase("quantity"); }, T::messageLigne()},
        {"quantity 0", [](Json& a) { a["lines"][1]["quantity"] = 0; }, T::messageLigne()},
        {"quantity as text", [](Json& a) { a["lines"][1]["quantity"] = "1"; }, QStringLiteral("type")},
        {"allocations as text", [](Json& a) { a["lines"][1]["lotAllocations"] = "x"; },
         QStringLiteral("type")},
        {"source after off", [](Json& a) { a["lines"][1]["sourceStockAfter"] = 0.5; },
         T::messageProjectionIncoherente()},
        {"source after within 1e-6", [](Json& a) { a["lines"][1]["sourceStockAfter"] = 0.0000005; }, {}},
        {"destination after off", [](Json& a) { a["lines"][1]["destinationStockAfter"] = 2; },
         T::messageProjectionIncoherente()},
        {"destination before missing", [](Json& a) { a["lines"][1].erase("destinationStockBefore"); },
         T::messageProjection()},
        {"negative stock", [](Json& a) { a["lines"][1]["sourceStockBefore"] = -1; }, T::messageProjection()},
        {"allocations short of the line",
         [](Json& a) {
             // The second allocation drops to 2 and its stocks follow, 2.5 - 2 = 0.5 and 1 + 2 =
             // 3, so each lot stays consistent by itself. What is left is the sum, 1.5 + 2 = 3.5
             // for a line of 4; without the two other edits the lot's own equations would be
             // broken as well.
             a["lines"][0]["lotAllocations"][1]["quantity"] = 2;
             a["lines"][0]["lotAllocations"][1]["sourceQuantityAfter"] = 0.5;
             a["lines"][0]["lotAllocations"][1]["destinationQuantityAfter"] = 3;
         },
         T::messageAllocationsIncompletes()},
        {"allocation id reused in another line",
         [](Json& a) {
             // Copies an allocation of the first line into the second, which shows that allocation
             // ids must be unique over the whole transfer and not just within a line.
             a["lines"][1]["lotAllocations"] = Json::array({a["lines"][0]["lotAllocations"][0]});
             // Brings the copy to the second line's quantity of 1, so the sum is right. The copied
             // source stocks no longer fit, as 2 - 1 is not 0.5, yet the expected message is the
             // allocation's: the repeated id must be found before the lot's equations are judged.
             a["lines"][1]["lotAllocations"][0]["quantity"] = 1;
         },
         T::messageAllocation()},
        {"allocation without quantity", [](Json& a) { a["lines"][0]["lotAllocations"][0].erase("quantity"); },
         T::messageAllocation()},
        {"blank destination lot",
         [](Json& a) { a["lines"][0]["lotAllocations"][0]["destinationLotSyncId"] = ""; },
         T::messageAllocation()},
        {"negative source lot after",
         [](Json& a) { a["lines"][0]["lotAllocations"][0]["sourceQuantityAfter"] = -0.5; },
         T::messageProjectionLot()},
        {"lot equation off",
         [](Json& a) { a["lines"][0]["lotAllocations"][0]["destinationQuantityAfter"] = 1; },
         T::messageProjectionLot()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.cas);
        Json a = transfert();
        c.changer(a);
        EXPECT_EQ(messageDe([&] { T::validate(a); }), c.message);
        if (c.message.isEmpty()) {
            // Compares addresses: acceptance must return a reference to the caller's object and
            // not to a copy.
            EXPECT_EQ(&T::validate(a), &a);
        }
    }
}

// Encodes a run of one repeated byte, so a row can choose the decoded length exactly. 32 bytes
// give 44 characters ending in one "=", and 16 bytes give 24 characters ending in two.
QString base64(int octets, char remplissage = 'a') {
    return QString::fromLatin1(QByteArray(octets, remplissage).toBase64());
}

// A valid document that is not yet canonical, on purpose: it has blanks around values, mixed case,
// a permission given twice in different spellings, and unsorted establishments. The canonical form
// can then be seen to differ from its input.
Json securite() {
    Json s = Json::parse(R"({
        "schema": "ZELVAN_ENTERPRISE_SECURITY_V1", "version": 1, "userUuid": " user-1 ",
        "login": "  Awa.Diallo ", "displayName": " Awa Diallo ", "active": true,
        "passwordAlgorithm": "argon2id-v1", "argonMemory": 19456, "argonIterations": 2,
        "argonParallelism": 1, "argonHashLength": 32, "roleCode": "Administrateur",
        "permissionCodes": ["ventes.creer", " VENTES.CREER ", "clients.voir"],
        "establishmentUuids": ["ET-2", "et-1"], "primaryEstablishmentUuid": "ET-1",
        "userRevision": 3, "expectedSecurityRevision": 0, "modifiedAtUtc": " 2026-03-05T10:00:00Z "})");
    // Added after the parse, so these two members come last in the input. The key order checked on
    // the output therefore has to come from the validator and cannot be inherited from the input.
    s["passwordHash"] = base64(32).toStdString();
    s["passwordSalt"] = base64(16).toStdString();
    return s;
}

// Checks the rewritten document value by value, then its key order, then the optional members, and
// last that validating the result again changes nothing.
TEST(SyncEnterpriseSecurityAggregate, CanonicalFormIsTrimmedLoweredAndSorted) {
    const Json c = SyncEnterpriseSecurityAggregate::validate(securite());
    EXPECT_EQ(c["login"], "awa.diallo");
    EXPECT_EQ(c["userUuid"], "user-1");
    EXPECT_EQ(c["displayName"], "Awa Diallo");
    EXPECT_EQ(c["roleCode"], "administrateur");
    // "ventes.creer" and " VENTES.CREER " become the same code once trimmed and lowered, so three
    // entries give two. Sorting puts "clients.voir" first.
    EXPECT_EQ(c["permissionCodes"], Json::array({"clients.voir", "ventes.creer"}));
    // The establishments are lowered before they are sorted. The primary one is "ET-1" and is
    // still found among them, so that lookup ignores case.
    EXPECT_EQ(c["establishmentUuids"], Json::array({"et-1", "et-2"}));
    EXPECT_EQ(c["primaryEstablishmentUuid"], "ET-1"); // its case is kept
    EXPECT_EQ(c["modifiedAtUtc"], "2026-03-05T10:00:00Z");
    // An optional member that was not given is left out and not written as null.
    EXPECT_FALSE(c.contains("authorUserUuid"));
    EXPECT_FALSE(c.contains("sourceDeviceId"));
    std::vector<std::string> cles;
    for (auto it = c.begin(); it != c.end(); ++it)
        cles.push_back(it.key());
    // ordered_json iterates in insertion order, so this pins the sequence in which the validator
    // writes its members. A new member must be added here at its exact place.
    EXPECT_EQ(cles, (std::vector<std::string>{"schema",
                                              "version",
                                              "userUuid",
                                              "login",
                                              "displayName",
                                              "active",
                                              "passwordHash",
                                              "passwordSalt",
                                              "passwordAlgorithm",
                                              "argonMemory",
                                              "argonIterations",
                                              "argonParallelism",
                                              "argonHashLength",
                                              "roleCode",
                                              "permissionCodes",
                                              "establishmentUuids",
                                              "primaryEstablishmentUuid",
                                              "userRevision",
                                              "expectedSecurityRevision",
                                              "modifiedAtUtc"}));

    Json s = securite();
    // The three optional members end differently: a blank primary establishment stays as a null
    // member, a blank device id disappears, and an author id is kept and trimmed.
    s["primaryEstablishmentUuid"] = "  ";
    s["authorUserUuid"] = " admin-1 ";
    s["sourceDeviceId"] = "";
    const Json d = SyncEnterpriseSecurityAggregate::validate(s);
    EXPECT_TRUE(d["primaryEstablishmentUuid"].is_null());
    EXPECT_EQ(d["authorUserUuid"], "admin-1");
    EXPECT_FALSE(d.contains("sourceDeviceId"));
    // The canonical form is a fixed point.
    EXPECT_EQ(SyncEnterpriseSecurityAggregate::validate(d), d);
}

// Besides the sentence of each rule, checks that a refusal does not repeat the hash or the salt,
// as its message may be shown or logged.
TEST(SyncEnterpriseSecurityAggregate, EachRuleRefusesWithItsSentenceAndNeverQuotesTheSecrets) {
    using S = SyncEnterpriseSecurityAggregate;
    // The limits are exact: a hash of 32 decoded bytes, a salt of 16, and padded base64, so
    // removing the single "=" of the hash is enough to refuse it. Revisions are stricter than the
    // inventory's version: 1.0 is refused where the integer 1 is meant. userRevision starts at 1,
    // whereas the base document passes with an expected revision of 0.
    const Cas cas[] = {
        {"unknown key", [](Json& s) { s["motDePasse"] = "x"; }, S::messageChampsInterdits()},
        {"other schema", [](Json& s) { s["schema"] = "V2"; }, S::messageIncompatible()},
        {"version 2", [](Json& s) { s["version"] = 2; }, S::messageIncompatible()},
        {"blank login", [](Json& s) { s["login"] = " "; }, QStringLiteral("login est obligatoire.")},
        {"no algorithm", [](Json& s) { s.erase("passwordAlgorithm"); },
         QStringLiteral("passwordAlgorithm est obligatoire.")},
        {"other algorithm", [](Json& s) { s["passwordAlgorithm"] = "bcrypt"; }, S::messageArgon()},
        {"three iterations", [](Json& s) { s["argonIterations"] = 3; }, S::messageArgon()},
        {"31-byte hash", [](Json& s) { s["passwordHash"] = base64(31).toStdString(); }, S::messageHashSel()},
        {"32-byte salt", [](Json& s) { s["passwordSalt"] = base64(32).toStdString(); }, S::messageHashSel()},
        {"hash without padding", [](Json& s) { s["passwordHash"] = base64(32).chopped(1).toStdString(); },
         S::messageHashSel()},
        {"hash with a foreign character",
         [](Json& s) { s["passwordHash"] = ("*" + base64(32).mid(1)).toStdString(); }, S::messageHashSel()},
        {"establishments as one text", [](Json& s) { s["establishmentUuids"] = "et-1"; },
         QStringLiteral("establishmentUuids doit être une liste.")},
        {"blank permission", [](Json& s) { s["permissionCodes"].push_back("   "); },
         QStringLiteral("permissionCodes contient une valeur vide.")},
        {"revision 0", [](Json& s) { s["userRevision"] = 0; }, S::messageRevision()},
        {"revision 1.0", [](Json& s) { s["userRevision"] = 1.0; }, S::messageRevision()},
        {"expected revision -1", [](Json& s) { s["expectedSecurityRevision"] = -1; }, S::messageRevision()},
        {"active as text", [](Json& s) { s["active"] = "true"; }, S::messageEtat()},
        {"primary not granted", [](Json& s) { s["primaryEstablishmentUuid"] = "et-9"; },
         S::messageEtablissementPrincipal()},
        {"no modification time", [](Json& s) { s["modifiedAtUtc"] = ""; },
         QStringLiteral("modifiedAtUtc est obligatoire.")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.cas);
        Json s = securite();
        c.changer(s);
        // The message is kept in a variable because it is read three times: once for the rule and
        // twice for the secrets.
        const QString message = messageDe([&] { S::validate(s); });
        EXPECT_EQ(message, c.message);
        // dump() puts quotes around the text, so mid(1, 8) skips the opening quote and takes the
        // first eight characters of the value. It is read after the change, which makes the
        // altered hash the one searched for.
        EXPECT_FALSE(message.contains(QString::fromStdString(s["passwordHash"].dump()).mid(1, 8)));
        EXPECT_FALSE(message.contains(QString::fromStdString(s["passwordSalt"].dump()).mid(1, 8)));
    }
}

// Calls isActiveAdmin on bare documents that would not pass validate, to show what it decides from
// the two members alone. It wants a JSON true, not the text "true", and does not trim the role: "
// administrateur" is no administrator.
TEST(SyncEnterpriseSecurityAggregate, ActiveAdministratorIsTheActiveAdminRoles) {
    const struct {
        // Held as JSON so that a row can give a value of the wrong type, such as the text "true".
        Json actif;
        // A null here means that the row's document has no roleCode member at all.
        Json role;
        bool admin;
    } cas[] = {
        {true, "SUPER_ADMIN", true}, {true, "administrateur", true},    {false, "administrateur", false},
        {true, "gerant", false},     {"true", "administrateur", false}, {true, " administrateur", false},
        {true, nullptr, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.role.dump() + " " + c.actif.dump());
        // The inner pair starts with a string, which makes nlohmann read the braces as an object
        // with one member and not as an array.
        Json s{{"active", c.actif}};
        if (!c.role.is_null())
            s["roleCode"] = c.role;
        EXPECT_EQ(SyncEnterpriseSecurityAggregate::isActiveAdmin(s), c.admin);
    }
}

} // namespace
