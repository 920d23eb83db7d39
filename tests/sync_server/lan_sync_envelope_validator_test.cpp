/*
 * Pins down which LAN sync and join requests are accepted, and which code, status and sentence the
 * refused ones get. Each check hands a path, a method and raw body bytes to the validator and
 * reduces its answer to a short string. Many tests are tables whose rows build a valid body,
 * change it in one respect and compare the answer, so a refusal points at that change. No body is
 * shared between rows. The last test turns to the reader that makes outbox events out of a push
 * body, and calls it without going through the validator.
 */
#include "support_corps.h"
#include "sync/sync_inventory_aggregate.h"
#include "sync_server/lan_sync_envelope_validator.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;
using nlohmann::ordered_json;

namespace {

// "OK", or the code of the refusal the handler would answer.
std::string verdict(const QString& path, const QString& method, const QByteArray& corps) {
    // An empty result means the request is accepted, so there is no code to read and "OK" stands
    // in for it.
    const auto refus = LanSyncEnvelopeValidator::verdict(path, method, corps);
    return refus ? refus->code().toStdString() : std::string("OK");
}

// One row of a table. The body is built by base, altered in place by changer, and the answer must
// equal attendu, which is "OK" or a refusal code; nom is only printed when the row fails.
struct Cas {
    const char* nom;
    // A function rather than a ready body, so that each row starts from a new one and cannot see
    // the changes of an earlier row.
    std::function<ordered_json()> base;
    std::function<void(ordered_json&)> changer;
    const char* attendu;
};

// Runs the rows in order against one route and method. EXPECT_EQ lets the loop go on after a
// failing row, so one run reports all the rows that disagree.
void verifierTable(const char* route, const char* methode, const std::vector<Cas>& table) {
    for (const auto& cas : table) {
        ordered_json corps = cas.base();
        // Must come before the body is turned into bytes, since the validator sees only the bytes.
        cas.changer(corps);
        EXPECT_EQ(verdict(QString::fromLatin1(route), QString::fromLatin1(methode), octets(corps)),
                  std::string(cas.attendu))
            << cas.nom;
    }
}

// For rows where the body as built is already the case to test.
const auto rien = [](ordered_json&) {};

// Returns a reference into the body, so assigning to it replaces the whole payload and indexing it
// edits one field. The body must already hold an event: on an empty list the non-const operator[]
// would quietly add a null entry instead of failing.
ordered_json& payload(ordered_json& corps) {
    return corps["events"][0]["payload"];
}

// Gives the event around the payload, for fields such as entityId, scope or operation. It needs a
// body with at least one event, for the same reason as payload.
ordered_json& evenement(ordered_json& corps) {
    return corps["events"][0];
}

// Starts from push(0), which has no event, so the sale lands at index 0, the place where payload
// and evenement look.
ordered_json pushDeVente() {
    auto corps = push(0);
    corps["events"].push_back(evenementVente("VTE-1"));
    return corps;
}

// Borrows the sale event for its common fields and overwrites the type, the id and the payload.
// The id is a separate argument so that a test can pair a page with an id that does not belong to
// it.
ordered_json pushDInventaire(const ordered_json& page, const std::string& entityId) {
    auto corps = push(0);
    auto e = evenementVente("x");
    e["entityType"] = "inventoryAggregate";
    e["entityId"] = entityId;
    e["payload"] = page;
    corps["events"].push_back(e);
    return corps;
}

} // namespace

TEST(LanSyncEnvelopeValidator, StatusAndRoutingComeBeforeAnyField) {
    EXPECT_EQ(verdict("/sync/status", "GET", ""), "OK");
    EXPECT_EQ(verdict("/sync/status", "GET", "{}"), "OK");
    // A status request may have an empty body or an empty object, but a single key is already too
    // much.
    EXPECT_EQ(verdict("/sync/status", "GET", R"({"a": 1})"), "INVALID_PAYLOAD");
    EXPECT_EQ(verdict("/sync/status", "POST", "{}"), "INVALID_PAYLOAD");
    // The body is a valid push, so the method alone causes this refusal. A known path with the
    // wrong method answers INVALID_PAYLOAD, not NOT_FOUND.
    EXPECT_EQ(verdict("/sync/push", "GET", octets(push())), "INVALID_PAYLOAD");
    // The path is checked before the body: a wrong body on an unknown path is still 404.
    EXPECT_EQ(verdict("/sync/autre", "POST", R"({"version": "x"})"), "NOT_FOUND");
    EXPECT_EQ(verdict("/sync/autre", "POST", octets(push())), "NOT_FOUND");
}

// The three POST routes share the same envelope rules, so one table runs against each of them with
// that route's own valid body.
TEST(LanSyncEnvelopeValidator, EnvelopeFieldsOfEveryPostRoute) {
    // push also takes a number of events, so a lambda fixes the call without an argument; pull and
    // bootstrap already fit the signature.
    for (const auto& [route, base] : std::vector<std::pair<const char*, std::function<ordered_json()>>>{
             {"/sync/push", [] { return push(); }}, {"/sync/pull", pull}, {"/sync/bootstrap", bootstrap}}) {
        // Row names repeat for each route, so a failure message needs the route to tell them
        // apart.
        SCOPED_TRACE(route);
        // Whole numbers are judged in two ways here. The version is compared by value, so 1.0
        // passes as 1, while an id must be written as an integer, so establishment 1.0 is refused.
        // The enterprise id runs from 1 to 2147483647, the largest signed 32-bit value; the user
        // id may also be -1 or null, but not -2. A device id may have 256 characters, and 257 is
        // one too many.
        verifierTable(
            route, "POST",
            {
                {"as built", base, rien, "OK"},
                {"version 2", base, [](ordered_json& c) { c["version"] = 2; }, "UNSUPPORTED_VERSION"},
                {"version as text", base, [](ordered_json& c) { c["version"] = "1"; }, "UNSUPPORTED_VERSION"},
                {"no version", base, [](ordered_json& c) { c.erase("version"); }, "UNSUPPORTED_VERSION"},
                {"version before schema", base,
                 [](ordered_json& c) {
                     // Both fields are wrong on purpose. The expected code shows that the version
                     // is judged first, so a client of another version learns that rather than
                     // getting the general refusal.
                     c["version"] = 2;
                     c["schema"] = "AUTRE";
                 },
                 "UNSUPPORTED_VERSION"},
                {"version 1.0 is the first version", base, [](ordered_json& c) { c["version"] = 1.0; }, "OK"},
                {"other schema", base, [](ordered_json& c) { c["schema"] = "ZELVAN_SYNC"; },
                 "INVALID_PAYLOAD"},
                {"blank device", base, [](ordered_json& c) { c["deviceId"] = "  "; }, "INVALID_PAYLOAD"},
                {"device with a control character", base,
                 [](ordered_json& c) { c["deviceId"] = "poste\x07"; }, "INVALID_PAYLOAD"},
                {"device of 256 characters", base,
                 [](ordered_json& c) { c["deviceId"] = std::string(256, 'd'); }, "OK"},
                {"device of 257 characters", base,
                 [](ordered_json& c) { c["deviceId"] = std::string(257, 'd'); }, "INVALID_PAYLOAD"},
                {"device as number", base, [](ordered_json& c) { c["deviceId"] = 2; }, "INVALID_PAYLOAD"},
                {"enterprise 0", base, [](ordered_json& c) { c["entrepriseId"] = 0; }, "INVALID_PAYLOAD"},
                {"enterprise 2147483647", base, [](ordered_json& c) { c["entrepriseId"] = 2147483647; },
                 "OK"},
                {"enterprise 2147483648", base, [](ordered_json& c) { c["entrepriseId"] = 2147483648LL; },
                 "INVALID_PAYLOAD"},
                {"establishment 1.0", base, [](ordered_json& c) { c["etablissementId"] = 1.0; },
                 "INVALID_PAYLOAD"},
                {"no establishment", base, [](ordered_json& c) { c.erase("etablissementId"); },
                 "INVALID_PAYLOAD"},
                {"user -1", base, [](ordered_json& c) { c["userId"] = -1; }, "OK"},
                {"user null", base, [](ordered_json& c) { c["userId"] = nullptr; }, "OK"},
                {"user -2", base, [](ordered_json& c) { c["userId"] = -2; }, "INVALID_PAYLOAD"},
                {"extra key", base, [](ordered_json& c) { c["extra"] = 1; }, "INVALID_PAYLOAD"},
            });
    }
    // A push carrying the bootstrap schema is no push.
    auto corps = push();
    // Only the schema changes in a push that otherwise passes, so the refusal shows that a schema
    // is tied to its route.
    corps["schema"] = "ZELVAN_SYNC_BOOTSTRAP";
    EXPECT_EQ(verdict("/sync/push", "POST", octets(corps)), "INVALID_PAYLOAD");
}

TEST(LanSyncEnvelopeValidator, PushEvents) {
    const auto base = [] { return push(); };
    // A batch holds 0 to 100 events, and the events key must be there even when the list is empty.
    // The local version starts at 1 and must be an integer, so 1.0 is refused like 1.5, and
    // 2147483648 is one past the 32-bit limit. The expected server version may be 0 or null but
    // not negative. The event's entityId must agree with its payload, for products and sales
    // alike, and scope may be left out but not hold an unknown word.
    verifierTable(
        "/sync/push", "POST",
        {
            {"no event", [] { return push(0); }, rien, "OK"},
            {"100 events", [] { return push(100); }, rien, "OK"},
            {"101 events", [] { return push(101); }, rien, "INVALID_PAYLOAD"},
            {"events absent", base, [](ordered_json& c) { c.erase("events"); }, "INVALID_PAYLOAD"},
            {"events null", base, [](ordered_json& c) { c["events"] = nullptr; }, "INVALID_PAYLOAD"},
            {"event not an object", base, [](ordered_json& c) { c["events"][0] = "evt"; }, "INVALID_PAYLOAD"},
            {"extra key in an event", base, [](ordered_json& c) { evenement(c)["extra"] = 1; },
             "INVALID_PAYLOAD"},
            {"entity id other than the payload's", base,
             [](ordered_json& c) { evenement(c)["entityId"] = "p-9"; }, "INVALID_PAYLOAD"},
            {"local version 0", base, [](ordered_json& c) { evenement(c)["localVersion"] = 0; },
             "INVALID_PAYLOAD"},
            {"local version 1.5", base, [](ordered_json& c) { evenement(c)["localVersion"] = 1.5; },
             "INVALID_PAYLOAD"},
            {"local version 1.0", base, [](ordered_json& c) { evenement(c)["localVersion"] = 1.0; },
             "INVALID_PAYLOAD"},
            {"local version 2147483648", base,
             [](ordered_json& c) { evenement(c)["localVersion"] = 2147483648LL; }, "INVALID_PAYLOAD"},
            {"expected version 0", base, [](ordered_json& c) { evenement(c)["expectedServerVersion"] = 0; },
             "OK"},
            {"expected version null", base,
             [](ordered_json& c) { evenement(c)["expectedServerVersion"] = nullptr; }, "OK"},
            {"expected version -1", base, [](ordered_json& c) { evenement(c)["expectedServerVersion"] = -1; },
             "INVALID_PAYLOAD"},
            {"operation upsert", base, [](ordered_json& c) { evenement(c)["operation"] = "upsert"; },
             "INVALID_PAYLOAD"},
            {"scope absent", base, [](ordered_json& c) { evenement(c).erase("scope"); }, "OK"},
            {"scope enterprise", base, [](ordered_json& c) { evenement(c)["scope"] = "enterprise"; }, "OK"},
            {"scope global", base, [](ordered_json& c) { evenement(c)["scope"] = "global"; },
             "INVALID_PAYLOAD"},
            {"creation time not a date", base, [](ordered_json& c) { evenement(c)["createdAtUtc"] = "hier"; },
             "INVALID_PAYLOAD"},
            {"creation time absent", base, [](ordered_json& c) { evenement(c).erase("createdAtUtc"); },
             "INVALID_PAYLOAD"},
            {"payload as text", base, [](ordered_json& c) { evenement(c)["payload"] = "{}"; },
             "INVALID_PAYLOAD"},
            {"unknown entity type", base, [](ordered_json& c) { evenement(c)["entityType"] = "produit"; },
             "INVALID_PAYLOAD"},
            {"a sale", pushDeVente, rien, "OK"},
            {"a sale without lines", pushDeVente,
             [](ordered_json& c) { payload(c)["lines"] = ordered_json::array(); }, "INVALID_PAYLOAD"},
            {"a sale under another id", pushDeVente,
             [](ordered_json& c) { evenement(c)["entityId"] = "VTE-2"; }, "INVALID_PAYLOAD"},
            {"a sale with an extra key in a line", pushDeVente,
             [](ordered_json& c) { payload(c)["lines"][0]["extra"] = 1; }, "INVALID_PAYLOAD"},
            // The tree allows 2e12 anywhere; a price, a stock or a quantity of the registry
            // is held to 1e12.
            {"1.5e12 in a free sale amount", pushDeVente,
             [](ordered_json& c) { payload(c)["montantEncaisse"] = 1.5e12; }, "OK"},
            {"2.5e12 in a free sale amount", pushDeVente,
             [](ordered_json& c) { payload(c)["montantEncaisse"] = 2.5e12; }, "INVALID_PAYLOAD"},
            {"1.5e12 as a product price", base, [](ordered_json& c) { payload(c)["prixVente"] = 1.5e12; },
             "INVALID_PAYLOAD"},
        });
}

// Covers the flat payloads, such as products, customers and settings, whose fields are checked one
// by one against known names and kinds, and the tombstone that replaces them in a delete.
TEST(LanSyncEnvelopeValidator, RegistryPayloads) {
    const auto base = [] { return push(); };
    // Turns the product event into a setting. The id and the payload's cle carry the same text,
    // and assigning the whole payload leaves no product field behind to cause a refusal.
    const auto reglage = [] {
        auto corps = push();
        evenement(corps)["entityType"] = "businessSetting";
        evenement(corps)["entityId"] = "boutique.nom";
        payload(corps) = ordered_json{{"cle", "boutique.nom"}, {"valeur", "Chez Awa"}};
        return corps;
    };
    // A delete carries a tombstone in place of the entity's fields. It repeats the id and type of
    // its event, and the last rows of the table show that either one differing is enough for a
    // refusal.
    const auto suppression = [] {
        auto corps = push();
        evenement(corps)["operation"] = "delete";
        payload(corps) = ordered_json{{"entityId", "p-1"}, {"entityType", "product"}, {"tombstone", true}};
        return corps;
    };
    // Flags are the integers 0 and 1, so true and 2 are both refused for actif. A stock may be
    // written 12 but not "12", a price may be null, and an id must be an integer: 3 passes and 3.0
    // does not. Values are flat, so an object or a list is refused, even an empty list. syncId is
    // required, and an unknown field such as couleur is refused rather than ignored.
    verifierTable(
        "/sync/push", "POST",
        {
            {"a customer", pushDeClient, rien, "OK"},
            {"actif true", base, [](ordered_json& c) { payload(c)["actif"] = true; }, "INVALID_PAYLOAD"},
            {"actif 0", base, [](ordered_json& c) { payload(c)["actif"] = 0; }, "OK"},
            {"actif 2", base, [](ordered_json& c) { payload(c)["actif"] = 2; }, "INVALID_PAYLOAD"},
            {"half units flag 1", base, [](ordered_json& c) { payload(c)["venteDemiUnite"] = 1; }, "OK"},
            {"stock as text", base, [](ordered_json& c) { payload(c)["stock"] = "12"; }, "INVALID_PAYLOAD"},
            {"stock as a whole number", base, [](ordered_json& c) { payload(c)["stock"] = 12; }, "OK"},
            {"price null", base, [](ordered_json& c) { payload(c)["prixVente"] = nullptr; }, "OK"},
            {"id 3.0", base, [](ordered_json& c) { payload(c)["id"] = 3.0; }, "INVALID_PAYLOAD"},
            {"id 3", base, [](ordered_json& c) { payload(c)["id"] = 3; }, "OK"},
            {"enterprise id 0", base, [](ordered_json& c) { payload(c)["entrepriseId"] = 0; },
             "INVALID_PAYLOAD"},
            {"nested object", base,
             [](ordered_json& c) {
                 payload(c)["nom"] = ordered_json{{"a", 1}};
             },
             "INVALID_PAYLOAD"},
            {"list", base, [](ordered_json& c) { payload(c)["nom"] = ordered_json::array(); },
             "INVALID_PAYLOAD"},
            {"name as number", base, [](ordered_json& c) { payload(c)["nom"] = 5; }, "INVALID_PAYLOAD"},
            {"no sync id", base, [](ordered_json& c) { payload(c).erase("syncId"); }, "INVALID_PAYLOAD"},
            {"field outside the registry", base, [](ordered_json& c) { payload(c)["couleur"] = "rouge"; },
             "INVALID_PAYLOAD"},
            {"a shared setting", reglage, rien, "OK"},
            {"a device's own setting", reglage,
             [](ordered_json& c) {
                 // The event's id and the payload's key change together, so the refusal comes from
                 // the key itself and not from a mismatch between the two.
                 evenement(c)["entityId"] = "apparence.langue";
                 payload(c)["cle"] = "apparence.langue";
             },
             "INVALID_PAYLOAD"},
            {"a delete's tombstone", suppression, rien, "OK"},
            {"a tombstone of another entity", suppression,
             [](ordered_json& c) { payload(c)["entityId"] = "p-2"; }, "INVALID_PAYLOAD"},
            {"a tombstone of another type", suppression,
             [](ordered_json& c) { payload(c)["entityType"] = "client"; }, "INVALID_PAYLOAD"},
        });
}

TEST(LanSyncEnvelopeValidator, DatesAreRealCalendarDays) {
    const auto base = pushDeClient;
    // Returns a changer that writes the given text into dateModification. It keeps only the
    // pointer, which stays valid because the rows pass string literals.
    const auto date = [](const char* texte) {
        return [texte](ordered_json& c) { payload(c)["dateModification"] = texte; };
    };
    // A day must exist in its month and year: 29 February passes in 2024, a leap year, and fails
    // in 2025. Month and day take two digits each, so "2025-2-01" is refused. The time is
    // optional, its fraction stops at six digits, and a zone offset is allowed. An empty text
    // passes as no date, while words do not.
    verifierTable(
        "/sync/push", "POST",
        {
            {"29 February of a leap year", base, date("2024-02-29T10:00:00.000"), "OK"},
            {"29 February of a common year", base, date("2025-02-29T10:00:00.000"), "INVALID_PAYLOAD"},
            {"30 February", base, date("2025-02-30"), "INVALID_PAYLOAD"},
            {"month 13", base, date("2025-13-01"), "INVALID_PAYLOAD"},
            {"one-digit month", base, date("2025-2-01T10:00:00"), "INVALID_PAYLOAD"},
            {"nine characters", base, date("2025-01-1"), "INVALID_PAYLOAD"},
            {"a day alone", base, date("2025-01-31"), "OK"},
            {"six digits of fraction", base, date("2025-01-01T10:00:00.123456"), "OK"},
            {"seven digits of fraction", base, date("2025-01-01T10:00:00.1234567"), "INVALID_PAYLOAD"},
            {"empty", base, date(""), "OK"},
            {"words", base, date("le 3 mars 2025"), "INVALID_PAYLOAD"},
            {"an instant with its zone", base, date("2025-01-01T10:00:00+01:00"), "OK"},
        });
    // The rule follows the key, in any case for "date", and the elements of a list under it.
    auto corps = pushDeVente();
    // The same impossible day that was refused above passes here, because codeBarres is not a date
    // field.
    payload(corps)["lines"][0]["codeBarres"] = "2025-02-30";
    EXPECT_EQ(verdict("/sync/push", "POST", octets(corps)), "OK");
    // Starts again from a new sale, so the barcode change plays no part in the next verdict.
    corps = pushDeVente();
    // This date sits on the event, outside the payload. Its form is right and only the day is
    // impossible, so the refusal shows that the calendar check reaches this field too.
    evenement(corps)["createdAtUtc"] = "2025-02-30T10:00:00Z";
    EXPECT_EQ(verdict("/sync/push", "POST", octets(corps)), "INVALID_PAYLOAD");
}

TEST(LanSyncEnvelopeValidator, InventoryPagesNameTheirPage) {
    // 501 is enough to give two pages, so both ways of writing a page's id can be tried.
    const auto pages = SyncInventoryAggregate::pages(inventaire(501));
    // Stops the test here if the split differs, since pages[1] is read below.
    ASSERT_EQ(pages.size(), 2);
    // The first page goes under the bare inventory id, and the second adds its number after a
    // hash, as in "inventory-9#2".
    EXPECT_EQ(verdict("/sync/push", "POST", octets(pushDInventaire(pages[0], "inventory-9"))), "OK");
    EXPECT_EQ(verdict("/sync/push", "POST", octets(pushDInventaire(pages[1], "inventory-9#2"))), "OK");
    // The second page under the bare id is refused, so it cannot pass for the first one.
    EXPECT_EQ(verdict("/sync/push", "POST", octets(pushDInventaire(pages[1], "inventory-9"))),
              "INVALID_PAYLOAD");

    // Keeps the content of the second page and replaces only its numbering. The arguments are JSON
    // values, so an index can also be 2.0 or "2".
    const auto page = [&](ordered_json index, ordered_json count) {
        ordered_json p = pages[1];
        p["page"] = ordered_json{{"index", index}, {"count", count}};
        return p;
    };
    // The upper bound for the count: page 2 of 2000 passes, and 2 of 2001 in the list below does
    // not.
    EXPECT_EQ(verdict("/sync/push", "POST", octets(pushDInventaire(page(2, 2000), "inventory-9#2"))), "OK");
    // In turn: a count above 2000, an index past its count, an index below 1, an index written as
    // a decimal, and one written as text.
    for (const auto& [index, count] :
         std::vector<std::pair<ordered_json, ordered_json>>{{2, 2001}, {3, 2}, {0, 2}, {2.0, 2}, {"2", 2}}) {
        // The id is built from the same index, so for 3 of 2 it ends in "#3" and agrees with the
        // page. What is refused is then the numbering, not a mismatch with the id.
        EXPECT_EQ(verdict("/sync/push", "POST",
                          octets(pushDInventaire(page(index, count), "inventory-9#" + index.dump()))),
                  "INVALID_PAYLOAD")
            << index.dump() << " of " << count.dump();
    }
}

// The cursor travels as text made of digits only, and null or no cursor at all is accepted too.
TEST(LanSyncEnvelopeValidator, PullCursorAndPaging) {
    // The cursor has a limit on length and one on value. Twenty digits with leading zeros that
    // amount to 42 pass, but 21 digits with the same value do not. 9223372036854775807, the
    // largest int64, passes, while one more is refused although it has only 19 digits. The limit
    // runs from 1 to 1000 or is null, and must be an integer, so 10.0 is refused.
    verifierTable(
        "/sync/pull", "POST",
        {
            {"cursor null", pull, [](ordered_json& c) { c["cursor"] = nullptr; }, "OK"},
            {"cursor absent", pull, [](ordered_json& c) { c.erase("cursor"); }, "OK"},
            {"20 digits with leading zeros", pull,
             [](ordered_json& c) { c["cursor"] = "00000000000000000042"; }, "OK"},
            {"largest int64", pull, [](ordered_json& c) { c["cursor"] = "9223372036854775807"; }, "OK"},
            {"above int64", pull, [](ordered_json& c) { c["cursor"] = "9223372036854775808"; },
             "INVALID_PAYLOAD"},
            {"20 digits above int64", pull, [](ordered_json& c) { c["cursor"] = "99999999999999999999"; },
             "INVALID_PAYLOAD"},
            {"21 digits", pull, [](ordered_json& c) { c["cursor"] = "000000000000000000042"; },
             "INVALID_PAYLOAD"},
            {"minus sign", pull, [](ordered_json& c) { c["cursor"] = "-1"; }, "INVALID_PAYLOAD"},
            {"letter", pull, [](ordered_json& c) { c["cursor"] = "4a"; }, "INVALID_PAYLOAD"},
            {"empty", pull, [](ordered_json& c) { c["cursor"] = ""; }, "INVALID_PAYLOAD"},
            {"as number", pull, [](ordered_json& c) { c["cursor"] = 42; }, "INVALID_PAYLOAD"},
            {"user allowed", pull, [](ordered_json& c) { c["userId"] = 3; }, "OK"},
            {"limit 1", pull, [](ordered_json& c) { c["limit"] = 1; }, "OK"},
            {"limit 500", pull, [](ordered_json& c) { c["limit"] = 500; }, "OK"},
            {"limit 1000", pull, [](ordered_json& c) { c["limit"] = 1000; }, "OK"},
            {"limit null", pull, [](ordered_json& c) { c["limit"] = nullptr; }, "OK"},
            {"limit 0", pull, [](ordered_json& c) { c["limit"] = 0; }, "INVALID_PAYLOAD"},
            {"limit 1001", pull, [](ordered_json& c) { c["limit"] = 1001; }, "INVALID_PAYLOAD"},
            {"limit 10.0", pull, [](ordered_json& c) { c["limit"] = 10.0; }, "INVALID_PAYLOAD"},
            {"limit as text", pull, [](ordered_json& c) { c["limit"] = "10"; }, "INVALID_PAYLOAD"},
        });
}

TEST(LanSyncEnvelopeValidator, BootstrapPages) {
    // Turns the default page into a security page, which has an empty item list and must carry a
    // securityRevision.
    const auto securite = [] {
        auto corps = bootstrap();
        corps["entityType"] = "enterpriseSecurity";
        corps["items"] = ordered_json::array();
        corps["securityRevision"] = 3;
        return corps;
    };
    // Sales are whole aggregates, identified by their own sale id, so this base lets the duplicate
    // rule be tried on them as well.
    const auto ventes = [] {
        auto corps = bootstrap();
        corps["entityType"] = "saleAggregate";
        corps["items"] = ordered_json::array({vente("VTE-1"), vente("VTE-2")});
        return corps;
    };
    // securityRevision belongs to security pages alone: there it is required and not negative,
    // while on a product page even 0 is refused and only null is tolerated. An id may appear once
    // in a page, so giving the second item "p-1" as well is refused. An empty item list passes,
    // but leaving the key out does not.
    verifierTable(
        "/sync/bootstrap", "POST",
        {
            {"a security page", securite, rien, "OK"},
            {"security without revision", securite, [](ordered_json& c) { c.erase("securityRevision"); },
             "INVALID_PAYLOAD"},
            {"security revision -1", securite, [](ordered_json& c) { c["securityRevision"] = -1; },
             "INVALID_PAYLOAD"},
            {"product with revision 0", bootstrap, [](ordered_json& c) { c["securityRevision"] = 0; },
             "INVALID_PAYLOAD"},
            {"product with revision null", bootstrap,
             [](ordered_json& c) { c["securityRevision"] = nullptr; }, "OK"},
            {"two items of one sync id", bootstrap, [](ordered_json& c) { c["items"][1]["syncId"] = "p-1"; },
             "INVALID_PAYLOAD"},
            {"an item without its sync id", bootstrap, [](ordered_json& c) { c["items"][1].erase("syncId"); },
             "INVALID_PAYLOAD"},
            {"an item with an extra key", bootstrap, [](ordered_json& c) { c["items"][0]["extra"] = "x"; },
             "INVALID_PAYLOAD"},
            {"an item that is no object", bootstrap, [](ordered_json& c) { c["items"][0] = 1; },
             "INVALID_PAYLOAD"},
            {"no item", bootstrap, [](ordered_json& c) { c["items"] = ordered_json::array(); }, "OK"},
            {"items absent", bootstrap, [](ordered_json& c) { c.erase("items"); }, "INVALID_PAYLOAD"},
            {"101 items", bootstrap,
             [](ordered_json& c) {
                 c["items"] = ordered_json::array();
                 // Gives the ids p-0 to p-100, all different, so the page is refused for its 101
                 // items and not for a duplicate.
                 for (int i = 0; i < 101; ++i)
                     c["items"].push_back(ordered_json{{"syncId", "p-" + std::to_string(i)}});
             },
             "INVALID_PAYLOAD"},
            {"page -1", bootstrap, [](ordered_json& c) { c["page"] = -1; }, "INVALID_PAYLOAD"},
            {"last page as text", bootstrap, [](ordered_json& c) { c["isLastPage"] = "true"; },
             "INVALID_PAYLOAD"},
            {"blank session", bootstrap, [](ordered_json& c) { c["sessionId"] = ""; }, "INVALID_PAYLOAD"},
            {"sales", ventes, rien, "OK"},
            {"two sales of one id", ventes, [](ordered_json& c) { c["items"][1] = vente("VTE-1"); },
             "INVALID_PAYLOAD"},
            {"unknown type", bootstrap, [](ordered_json& c) { c["entityType"] = "produits"; },
             "INVALID_PAYLOAD"},
        });
}

// Each join route has its own set of keys, and a key that is fine on one is refused on another:
// deviceId belongs in a claim but not in a status.
TEST(LanSyncEnvelopeValidator, JoinBodies) {
    const auto contexts = [] {
        return ordered_json{
            {"serverId", "srv-1"}, {"entrepriseId", 1}, {"deviceId", "poste-2"}, {"etablissementId", 1}};
    };
    const auto claim = [] {
        return ordered_json{{"serverId", "srv-1"}, {"entrepriseId", 1},     {"pairingId", "pair-1"},
                            {"nonce", "nonce-1"},  {"deviceId", "poste-2"}, {"deviceName", "Caisse 2"}};
    };
    // Serves the complete route too, where the rows add the secret or spoil another field.
    const auto status = [] {
        return ordered_json{
            {"serverId", "srv-1"}, {"entrepriseId", 1}, {"pairingId", "pair-1"}, {"nonce", "n"}};
    };
    // The route changes from row to row, so this table carries it and does not use Cas. The secret
    // may be left out of a claim or a status, but a blank one is refused. An unknown path under
    // /lan/join is not answered NOT_FOUND: it is judged by the keys of a status, which is why the
    // extra deviceId in the last row gives INVALID_PAYLOAD.
    const auto table = std::vector<std::tuple<const char*, const char*, std::function<ordered_json()>,
                                              std::function<void(ordered_json&)>, const char*>>{
        {"contexts", "/lan/join/contexts", contexts, rien, "OK"},
        {"contexts without establishment", "/lan/join/contexts", contexts,
         [](ordered_json& c) { c.erase("etablissementId"); }, "INVALID_PAYLOAD"},
        {"contexts with a pairing", "/lan/join/contexts", contexts,
         [](ordered_json& c) { c["pairingId"] = "p"; }, "INVALID_PAYLOAD"},
        {"claim", "/lan/join/claim", claim, rien, "OK"},
        {"claim with its secret", "/lan/join/claim", claim,
         [](ordered_json& c) { c["claimSecret"] = "s3cr3t"; }, "OK"},
        {"claim without a name", "/lan/join/claim", claim, [](ordered_json& c) { c.erase("deviceName"); },
         "INVALID_PAYLOAD"},
        {"claim with a blank name", "/lan/join/claim", claim, [](ordered_json& c) { c["deviceName"] = " "; },
         "INVALID_PAYLOAD"},
        {"claim with an extra key", "/lan/join/claim", claim, [](ordered_json& c) { c["extra"] = 1; },
         "INVALID_PAYLOAD"},
        {"status", "/lan/join/status", status, rien, "OK"},
        {"status with a device", "/lan/join/status", status,
         [](ordered_json& c) { c["deviceId"] = "poste-2"; }, "INVALID_PAYLOAD"},
        {"status with its secret", "/lan/join/status", status,
         [](ordered_json& c) { c["claimSecret"] = "s"; }, "OK"},
        {"status with a blank secret", "/lan/join/status", status,
         [](ordered_json& c) { c["claimSecret"] = " "; }, "INVALID_PAYLOAD"},
        {"complete with its secret", "/lan/join/complete", status,
         [](ordered_json& c) { c["claimSecret"] = "s3cr3t"; }, "OK"},
        {"complete with enterprise 0", "/lan/join/complete", status,
         [](ordered_json& c) { c["entrepriseId"] = 0; }, "INVALID_PAYLOAD"},
        {"complete without nonce", "/lan/join/complete", status, [](ordered_json& c) { c.erase("nonce"); },
         "INVALID_PAYLOAD"},
        {"other path held to the status keys", "/lan/join/autre", status,
         [](ordered_json& c) { c["deviceId"] = "x"; }, "INVALID_PAYLOAD"},
    };
    for (const auto& [nom, route, base, changer, attendu] : table) {
        ordered_json corps = base();
        changer(corps);
        EXPECT_EQ(verdict(QString::fromLatin1(route), "POST", octets(corps)), std::string(attendu)) << nom;
    }
}

// A refusal also carries an HTTP status and a sentence in French, which the string comparisons of
// the other tests do not look at.
TEST(LanSyncEnvelopeValidator, RefusalsCarryTheSentencesOfTheTable) {
    // This text is not JSON at all. The parse failure has to come back as an ordinary 400 refusal,
    // not as an exception leaving the validator.
    const auto refus = LanSyncEnvelopeValidator::verdict("/sync/push", "POST", "{]");
    // Must stop the test on an empty result, since the next lines read through it.
    ASSERT_TRUE(refus);
    EXPECT_EQ(refus->status(), 400);
    EXPECT_EQ(refus->error(), QStringLiteral("Payload invalide."));
    auto corps = push();
    corps["version"] = 2;
    const auto version = LanSyncEnvelopeValidator::verdict("/sync/push", "POST", octets(corps));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->error(), QStringLiteral("Version incompatible."));
    // An empty object lacks the fields a push needs, yet the answer is 404, because the path is
    // judged first.
    const auto route = LanSyncEnvelopeValidator::verdict("/sync/x", "POST", "{}");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->status(), 404);
    EXPECT_EQ(route->error(), QStringLiteral("Route inconnue."));
}

// Sends stored files as they are, so the validator gets bytes that did not pass through the JSON
// library on their way out of a builder.
TEST(LanSyncEnvelopeValidator, FixturesGiveTheirVerdicts) {
    const std::vector<std::tuple<const char*, const char*, const char*>> fixtures{
        {"push-100-ventes.json", "/sync/push", "OK"},
        {"push-profondeur-33.json", "/sync/push", "INVALID_PAYLOAD"},
        {"push-101-evenements.json", "/sync/push", "INVALID_PAYLOAD"},
        {"push-version-2.json", "/sync/push", "UNSUPPORTED_VERSION"},
        {"pull-limit-1001.json", "/sync/pull", "INVALID_PAYLOAD"},
    };
    for (const auto& [fichier, route, attendu] : fixtures) {
        // The macro must expand to a string literal, since it is joined with "/" at compile time.
        QFile f(QStringLiteral(ZELVAN_SYNC_SERVER_FIXTURES "/") + QString::fromLatin1(fichier));
        // Without this stop, a file that cannot be opened would be read as an empty body and show
        // up as a puzzling verdict.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << fichier;
        EXPECT_EQ(verdict(QString::fromLatin1(route), "POST", f.readAll()), std::string(attendu)) << fichier;
    }
}

TEST(SyncPushEventReader, ReadsEventsAsTheServerKeepsThem) {
    // The first event keeps its fields, while the second loses its scope and has a null expected
    // version, so given values and defaults are checked side by side.
    auto corps = push(2);
    corps["events"][1].erase("scope");
    corps["events"][1]["expectedServerVersion"] = nullptr;
    // The three numbers differ, so two ids swapped by the reader would show. The device,
    // enterprise, establishment and user of the event are all expected to match this context.
    const SyncAuthContext contexte{QStringLiteral("jeton"), QStringLiteral("poste-2"), 4, 5, 7};
    const auto events =
        SyncPushEventReader::readAll(corps, contexte, QStringLiteral("2026-03-05T11:00:00.000Z"));
    ASSERT_EQ(events.size(), 2);
    const SyncOutboxEvent& e = events[0];
    // The id is the event's position in the batch counted from 1, so the second event gets 2.
    EXPECT_EQ(e.id, 1);
    EXPECT_EQ(e.eventId, QStringLiteral("evt-p-1"));
    EXPECT_EQ(e.entityType, QStringLiteral("product"));
    EXPECT_EQ(e.entityId, QStringLiteral("p-1"));
    EXPECT_EQ(e.operation, SyncOperation::Update);
    EXPECT_EQ(e.status, SyncOutboxStatus::Pending);
    EXPECT_EQ(e.attemptCount, 0);
    // The payload is kept as JSON text and parsed again before comparing, so spacing does not
    // matter.
    EXPECT_EQ(ordered_json::parse(e.payload.toStdString()), corps["events"][0]["payload"]);
    EXPECT_EQ(e.createdAtUtc, QStringLiteral("2026-03-05T09:00:00.000Z"));
    // Comes from the time passed to readAll, whereas the creation time above stays the one set in
    // the event.
    EXPECT_EQ(e.updatedAtUtc, QStringLiteral("2026-03-05T11:00:00.000Z"));
    EXPECT_EQ(e.sourceDeviceId, QStringLiteral("poste-2"));
    EXPECT_EQ(e.entrepriseId, 4);
    EXPECT_EQ(e.etablissementId, 5);
    EXPECT_EQ(e.userId, 7);
    EXPECT_EQ(e.localVersion, 2);
    EXPECT_EQ(e.scope, SyncScope::Establishment);
    EXPECT_EQ(e.serverVersion, 1);
    EXPECT_EQ(events[1].id, 2);
    // An event without a scope is read as belonging to the establishment.
    EXPECT_EQ(events[1].scope, SyncScope::Establishment);
    // A null expected version stays absent rather than becoming 0, which the validator accepts as
    // a version in its own right.
    EXPECT_EQ(events[1].serverVersion, std::nullopt);

    // The validator refuses this word as well, but here the reader is called directly and must
    // throw rather than pick an operation.
    corps["events"][0]["operation"] = "upsert";
    EXPECT_ANY_THROW(SyncPushEventReader::readAll(corps, contexte, QString()));
    // An item must be an object: a list throws, while an object comes back unchanged.
    EXPECT_ANY_THROW(syncBootstrapItem(ordered_json::array()));
    EXPECT_EQ(syncBootstrapItem(ordered_json{{"syncId", "p-1"}}), (ordered_json{{"syncId", "p-1"}}));
}
