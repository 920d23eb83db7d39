/*
 * Checks the catalogue that ties a server and a device to one company and its establishments.
 * Plain tests build a LanContextCatalog by hand and pin down its refusals and its JSON form.
 * Fixture tests insert companies and establishments into a test database, then let
 * LanContextCatalogService::load turn a server id and an authenticated device into a catalogue.
 * Refusals arrive as exceptions, so a helper in each half turns the exception into its message,
 * and an empty string stands for success.
 */
#include "core/database_helper.h"
#include "lan/lan_context_catalog.h"
#include "lan/lan_context_catalog_service.h"
#include "lan/lan_join_exception.h"
#include "lan/lan_security_exception.h"
#include "support/test_database.h"

#include <functional>

using namespace zelvan;
using namespace zelvan::test;

namespace {

using Json = nlohmann::ordered_json;

QList<LanEstablishmentContext> deux() {
    return {{1, "u1", "PRINCIPAL", "Siège"}, {2, "u2", "ANNEXE", "Annexe"}};
}

// Runs the action and hands back the refusal text, or an empty string when nothing is thrown, so
// accepted and refused cases fit the same comparison. Only LanJoinException is caught: an
// exception of another type leaves the helper and fails the test.
QString echecCatalogue(const std::function<void()>& action) {
    try {
        action();
    } catch (const LanJoinException& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(LanContextCatalog, ConstructorRefusesAnAmbiguousCatalogue) {
    const QString ambigu = "Conflit de contexte : catalogue incohérent ou ambigu.";
    struct Cas {
        const char* nom;
        QString serveur, appareil;
        qint64 entreprise;
        QString uuid, nom_;
        QList<LanEstablishmentContext> etabs;
        QString message;
    };
    // Apart from the first row, each row breaks a single rule and keeps the rest valid, so a
    // failure points at that rule. Blank text counts as empty: the server " " and the name "  "
    // are refused like "". Ids, uuids and codes must each be unique within the list, and an empty
    // list is refused too.
    const Cas cas[] = {
        {"valide", "srv", "dev", 7, "ent", "Boutique", deux(), ""},
        {"serveur vide", " ", "dev", 7, "ent", "Boutique", deux(), ambigu},
        {"appareil vide", "srv", "", 7, "ent", "Boutique", deux(), ambigu},
        {"entreprise 0", "srv", "dev", 0, "ent", "Boutique", deux(), ambigu},
        {"uuid vide", "srv", "dev", 7, "", "Boutique", deux(), ambigu},
        {"nom vide", "srv", "dev", 7, "ent", "  ", deux(), ambigu},
        {"aucun établissement", "srv", "dev", 7, "ent", "Boutique", {}, ambigu},
        {"même id", "srv", "dev", 7, "ent", "Boutique", {{1, "u1", "A", "a"}, {1, "u2", "B", "b"}}, ambigu},
        {"même uuid", "srv", "dev", 7, "ent", "Boutique", {{1, "u1", "A", "a"}, {2, "u1", "B", "b"}}, ambigu},
        {"même code", "srv", "dev", 7, "ent", "Boutique", {{1, "u1", "A", "a"}, {2, "u2", "A", "b"}}, ambigu},
        {"id 0", "srv", "dev", 7, "ent", "Boutique", {{0, "u1", "A", "a"}}, ambigu},
        {"code vide", "srv", "dev", 7, "ent", "Boutique", {{1, "u1", " ", "a"}}, ambigu},
        {"nom d'établissement vide", "srv", "dev", 7, "ent", "Boutique", {{1, "u1", "A", ""}}, ambigu},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(echecCatalogue([&] {
                      // The object is dropped at once; what matters is whether its constructor
                      // throws. The "valide" row expects "", which equals the empty string
                      // returned when it does not.
                      LanContextCatalog(c.serveur, c.appareil, c.entreprise, c.uuid, c.nom_, c.etabs);
                  }),
                  c.message)
            << c.nom;
}

// The text comparison also fixes the order of the keys, since ordered_json writes them in
// insertion order. Reading back is checked through a second toJson, so a field lost or altered by
// fromJson would show up as a difference.
TEST(LanContextCatalog, JsonRoundTripAndRefusals) {
    const LanContextCatalog catalogue("srv", "dev", 7, "ent", "Boutique", deux());
    const Json json = catalogue.toJson();
    EXPECT_EQ(json.dump(),
              R"({"serverId":"srv","deviceId":"dev","entrepriseId":7,"entrepriseUuid":"ent",)"
              R"("nomEntreprise":"Boutique","establishments":[{"id":1,"uuid":"u1","code":"PRINCIPAL",)"
              R"("nom":"Siège"},{"id":2,"uuid":"u2","code":"ANNEXE","nom":"Annexe"}]})");
    const LanContextCatalog relu = LanContextCatalog::fromJson(json);
    EXPECT_EQ(relu.toJson(), json);

    const QString invalide = "Conflit de contexte : catalogue invalide.";
    // Wrong types must be refused, not converted: nlohmann::json would by itself turn 7.0 into the
    // integer 7. Duplicate codes break a rule of the constructor, yet through fromJson they give
    // the "invalide" message and not the "ambigu" one.
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> fautes = {
        {"entreprise décimale", [](Json& j) { j["entrepriseId"] = 7.0; }},
        {"entreprise en texte", [](Json& j) { j["entrepriseId"] = "7"; }},
        {"id en texte", [](Json& j) { j["establishments"][0]["id"] = "1"; }},
        {"uuid nombre", [](Json& j) { j["establishments"][0]["uuid"] = 5; }},
        {"liste absente", [](Json& j) { j.erase("establishments"); }},
        {"liste objet", [](Json& j) { j["establishments"] = Json::object(); }},
        {"élément texte", [](Json& j) { j["establishments"][1] = "x"; }},
        {"serveur absent", [](Json& j) { j.erase("serverId"); }},
        {"codes en double", [](Json& j) { j["establishments"][1]["code"] = "PRINCIPAL"; }},
        {"pas un objet", [](Json& j) { j = Json::array(); }},
    };
    for (const auto& [nom, changer] : fautes) {
        // A fresh copy for each fault, otherwise the changes would pile up and a later case could
        // be refused for an earlier reason.
        Json faux = json;
        changer(faux);
        EXPECT_EQ(echecCatalogue([&] { LanContextCatalog::fromJson(faux); }), invalide) << nom;
    }
}

class LanContextCatalogServiceTest : public ModeleDatabaseTest {
protected:
    // Returns the id of the new row, which the tests pass on as the device's company. The row is
    // active unless the caller passes 0.
    qint64 entreprise(const QString& uuid, const QString& commercial, const QString& raison, int actif = 1) {
        return base.db().rawInsert(
            "INSERT INTO entreprises (uuid, nomCommercial, raisonSociale, actif, dateCreation, "
            "dateModification) VALUES (?, ?, ?, ?, 't', 't')",
            {uuid, commercial, raison, actif});
    }
    qint64 etablissement(qint64 entrepriseId, const QString& uuid, const QString& code, int actif = 1) {
        return base.db().rawInsert(
            "INSERT INTO etablissements (uuid, entrepriseId, code, nom, actif, dateCreation, "
            "dateModification) VALUES (?, ?, ?, ?, ?, 't', 't')",
            {uuid, entrepriseId, code, "Nom " + code, actif});
    }
    // Only LanSecurityException is turned into text here. The catalogue's own LanJoinException
    // would get through and fail the test, which keeps a refused right apart from a malformed
    // catalogue.
    QString echec(const LanAuthenticatedDevice& device) {
        try {
            service.load("srv", device);
        } catch (const LanSecurityException& e) {
            return e.message();
        }
        return {};
    }

    LanContextCatalogService service{base.helper()};
};

TEST_F(LanContextCatalogServiceTest, LoadsTheApprovedEstablishmentsByUuid) {
    // A blank commercial name falls back on the legal one, so "  " gives "Soleil SARL". Further
    // down, "Lune" is filled in and wins over "Lune SA".
    const qint64 e = entreprise("ent-1", "  ", "Soleil SARL");
    // B goes in before A on purpose: the result must start with uuid-a, so insertion order cannot
    // be what sorts it.
    const qint64 b = etablissement(e, "uuid-b", "B");
    const qint64 a = etablissement(e, "uuid-a", "A");
    etablissement(e, "uuid-c", "C"); // not approved for the device: left out
    const LanContextCatalog c = service.load("srv", {"dev", e, {a, b}});
    EXPECT_EQ(c.serverId(), "srv");
    EXPECT_EQ(c.deviceId(), "dev");
    EXPECT_EQ(c.entrepriseId(), e);
    EXPECT_EQ(c.entrepriseUuid(), "ent-1");
    EXPECT_EQ(c.nomEntreprise(), "Soleil SARL");
    ASSERT_EQ(c.establishments().size(), 2);
    EXPECT_EQ(c.establishments()[0].uuid, "uuid-a");
    EXPECT_EQ(c.establishments()[0].id, a);
    EXPECT_EQ(c.establishments()[0].code, "A");
    EXPECT_EQ(c.establishments()[1].uuid, "uuid-b");

    const qint64 f = entreprise("ent-2", "Lune", "Lune SA");
    const qint64 x = etablissement(f, "uuid-x", "X");
    EXPECT_EQ(service.load("srv", {"dev", f, {x}}).nomEntreprise(), "Lune");
}

TEST_F(LanContextCatalogServiceTest, RefusesWhatTheDeviceMayNoLongerUse) {
    // The usable pair e and a is the baseline. Around it stand a closed establishment of the same
    // company, an open one in a closed company, and an open one that belongs to another company.
    const qint64 e = entreprise("ent-1", "Soleil", "");
    const qint64 a = etablissement(e, "uuid-a", "A");
    const qint64 ferme = etablissement(e, "uuid-f", "F", 0);
    const qint64 inactive = entreprise("ent-2", "Fermée", "", 0);
    const qint64 i = etablissement(inactive, "uuid-i", "I");
    const qint64 autre = entreprise("ent-3", "Autre", "");
    const qint64 ailleurs = etablissement(autre, "uuid-o", "O");

    const QString entrepriseRefusee = "Contexte entreprise non autorisé.";
    const QString etablissementRefuse = "Contexte établissement non autorisé.";
    EXPECT_EQ(echec({"dev", e, {a}}), "");
    // One bad establishment refuses the whole load, even beside a valid one; it is not quietly
    // left out. Closed, belonging to another company and unknown all give the same message.
    EXPECT_EQ(echec({"dev", e, {a, ferme}}), etablissementRefuse);
    EXPECT_EQ(echec({"dev", e, {a, ailleurs}}), etablissementRefuse);
    EXPECT_EQ(echec({"dev", e, {a, 99999}}), etablissementRefuse);
    // The establishment itself is active here, so the refusal comes from its company. A device
    // with no approved establishment also gets the company message, as the last case shows.
    EXPECT_EQ(echec({"dev", inactive, {i}}), entrepriseRefusee);
    EXPECT_EQ(echec({"dev", 99999, {a}}), entrepriseRefusee);
    EXPECT_EQ(echec({"dev", e, {}}), entrepriseRefusee);
}
