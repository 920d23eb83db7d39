/*
 * Checks the text form of a LAN join code in both directions: reading one with
 * LanJoinContract::decode, writing one with encode, and producing one from an open pairing request
 * through LanJoinQrService. The refusal tests start from one valid JSON object, change it and
 * compare the resulting sentence. Expiry is judged against an instant passed in by the caller, so
 * a fixed date keeps the decoding results independent of the machine's clock.
 */
#include "lan/lan_join_contract.h"
#include "lan/lan_join_exception.h"
#include "lan/lan_join_qr_service.h"
#include "lan_security_fixture.h"

#include <QTimeZone>
#include <nlohmann/json.hpp>

using namespace zelvan;
using namespace zelvan::test;

namespace {

using Json = nlohmann::ordered_json;

// The sample code expires at 09:05, five minutes after this instant; moving this to 09:05 or later
// would turn the accepted cases into expired ones.
const QDateTime maintenant(QDate(2026, 12, 17), QTime(9, 0), QTimeZone::utc());
// Parentheses are required here: braces would build a two-character string instead of 64 times
// 'A'.
const std::string empreinte(64, 'A');

// Returns a new object per call, so a test can alter its copy freely. The insertion order matters
// too, since the encoding test compares its keys with this list.
Json codeValide() {
    return Json{{"schema", "ZELVAN_LAN_JOIN"},
                {"version", 1},
                {"serverId", "srv"},
                {"serverName", "ZelVan Boutique"},
                {"entrepriseId", 7},
                {"endpoint", "https://192.168.1.20:8787"},
                {"port", 8787},
                {"certificateFingerprint", empreinte},
                {"pairingId", "p"},
                {"nonce", "n"},
                {"expiresAtUtc", "2026-12-17T09:05:00.000Z"}};
}

// An empty result means the text was accepted. Another exception type is not caught and fails the
// test, so a parser error leaking out of decode is noticed.
QString messageDecodage(const QString& texte) {
    try {
        LanJoinContract::decode(texte, maintenant);
    } catch (const LanJoinException& e) {
        return e.message();
    }
    return {};
}

// ordered_json iterates in insertion order; with the sorting json type the order checks would
// compare alphabetical lists and prove nothing.
std::vector<std::string> cles(const Json& json) {
    std::vector<std::string> liste;
    for (const auto& [cle, valeur] : json.items())
        liste.push_back(cle);
    return liste;
}

} // namespace

TEST(LanJoinContract, DecodeRefusals) {
    const QString invalide = "Code de connexion ZelVan invalide.";
    const QString incompatible = "Code ZelVan incompatible.";
    const QString https = "Paramètres HTTPS du code invalides.";
    const QString incomplet = "Code ZelVan incomplet.";
    struct Cas {
        const char* nom;
        std::function<void(Json&)> changer;
        QString message;
    };
    // The unchanged first row proves the base object decodes, so a later refusal comes from its
    // row's change. The last row expires at 09:00:00.000, equal to maintenant, which already
    // counts as expired.
    const std::vector<Cas> cas = {
        {"valide", [](Json&) {}, ""},
        {"tableau", [](Json& j) { j = Json::array({1}); }, invalide},
        {"nonce absent", [](Json& j) { j.erase("nonce"); }, invalide},
        {"port en texte", [](Json& j) { j["port"] = "8787"; }, invalide},
        {"date illisible", [](Json& j) { j["expiresAtUtc"] = "demain"; }, invalide},
        {"entreprise en texte", [](Json& j) { j["entrepriseId"] = "7"; }, invalide},
        {"nonce objet", [](Json& j) { j["nonce"] = Json::object(); }, invalide},
        {"autre schéma", [](Json& j) { j["schema"] = "ZELVAN_LAN_PAIRING"; }, incompatible},
        {"version 2", [](Json& j) { j["version"] = 2; }, incompatible},
        {"sans schéma", [](Json& j) { j.erase("schema"); }, incompatible},
        {"http", [](Json& j) { j["endpoint"] = "http://192.168.1.20:8787"; }, https},
        {"port 0",
         [](Json& j) {
             // With 8787 left in the endpoint, port 0 would differ from it and be refused as a
             // mismatch, leaving the range check untested. The 65536 row drops the endpoint's port
             // for the same reason.
             j["endpoint"] = "https://192.168.1.20";
             j["port"] = 0;
         },
         https},
        {"port 65536",
         [](Json& j) {
             j["endpoint"] = "https://192.168.1.20";
             j["port"] = 65536;
         },
         https},
        {"port différent", [](Json& j) { j["port"] = 8788; }, https},
        {"empreinte de 63", [](Json& j) { j["certificateFingerprint"] = std::string(63, 'A'); }, https},
        {"empreinte non hex", [](Json& j) { j["certificateFingerprint"] = std::string(64, 'G'); }, https},
        {"serveur vide", [](Json& j) { j["serverId"] = "  "; }, incomplet},
        {"pairing vide", [](Json& j) { j["pairingId"] = ""; }, incomplet},
        {"nonce d'espaces", [](Json& j) { j["nonce"] = "   "; }, incomplet},
        {"à l'instant de l'expiration", [](Json& j) { j["expiresAtUtc"] = "2026-12-17T09:00:00.000Z"; },
         "Ce code de connexion a expiré."},
    };
    for (const Cas& c : cas) {
        Json json = codeValide();
        c.changer(json);
        EXPECT_EQ(messageDecodage(QString::fromStdString(json.dump())), c.message) << c.nom;
    }
    EXPECT_EQ(messageDecodage("{pas du json"), invalide);
    EXPECT_EQ(messageDecodage(""), invalide);
}

TEST(LanJoinContract, DecodeAcceptsTheLenientForms) {
    Json json = codeValide();
    // 65 characters with the colon; removing it leaves the 64 required, and upper-casing gives AB
    // followed by 62 C.
    json["certificateFingerprint"] = "ab:" + std::string(62, 'c');
    json["endpoint"] = "https://192.168.1.20";
    // The fraction is dropped, not rounded: 9000.7 gives 9000.
    json["port"] = 9000.7;
    json["serverId"] = 12345;
    json["serverName"] = "   ";
    // 10:05 at +01:00 is 09:05 UTC, still five minutes ahead of maintenant.
    json["expiresAtUtc"] = "2026-12-17T10:05:00+01:00";
    json["autre"] = true;
    const LanJoinContract c = LanJoinContract::decode(QString::fromStdString(json.dump()), maintenant);
    EXPECT_EQ(c.certificateFingerprint, "AB" + QString(62, 'C'));
    EXPECT_EQ(c.port, 9000);
    EXPECT_EQ(c.serverId, "12345");
    EXPECT_EQ(c.serverName, "   ");
    EXPECT_EQ(c.expiresAtUtc, QDateTime(QDate(2026, 12, 17), QTime(9, 5), QTimeZone::utc()));
    // QDateTime equality compares instants, so the conversion to UTC needs its own check.
    EXPECT_EQ(c.expiresAtUtc.timeSpec(), Qt::UTC);

    // 443 is the https default and does not conflict with port 1234, unlike 8787 against 8788
    // above.
    json["endpoint"] = "https://192.168.1.20:443";
    json["port"] = 1234;
    EXPECT_EQ(messageDecodage(QString::fromStdString(json.dump())), "");
}

TEST(LanJoinContract, EncodeWritesTheKeysInOrder) {
    LanJoinContract c;
    c.serverId = "srv";
    c.serverName = "ZelVan Boutique";
    c.entrepriseId = 7;
    c.endpoint = QUrl("https://192.168.1.20:8787");
    c.port = 8787;
    c.certificateFingerprint = QString::fromStdString(empreinte);
    c.pairingId = "p";
    c.nonce = "n";
    // 10:05 at one hour east of UTC must come out as 09:05Z, the value in codeValide.
    c.expiresAtUtc = QDateTime(QDate(2026, 12, 17), QTime(10, 5), QTimeZone(3600));
    const QString texte = c.encode();
    EXPECT_FALSE(texte.contains("\", \"") || texte.contains("\": "));
    const Json json = Json::parse(texte.toStdString());
    EXPECT_EQ(cles(json), cles(codeValide()));
    EXPECT_EQ(json, codeValide());
    // The bound is inclusive: expired at the exact instant, still valid one millisecond before.
    EXPECT_TRUE(c.isExpired(c.expiresAtUtc));
    EXPECT_FALSE(c.isExpired(c.expiresAtUtc.addMSecs(-1)));
}

class LanJoinQr : public LanSecurityFixture {};

TEST_F(LanJoinQr, PayloadOfAnOpenRequestDecodesToItsValues) {
    const LanServerIdentity id = identite();
    LanJoinQrService qr(service);
    const LanPairingRequest r = demande();
    const QString code = qr.createPayload(r);
    const LanJoinContract c = LanJoinContract::decode(code, maintenant);
    EXPECT_EQ(c.serverId, id.serverId);
    EXPECT_EQ(c.serverName, id.serverName);
    EXPECT_EQ(c.entrepriseId, entreprise);
    EXPECT_EQ(c.endpoint, QUrl("https://127.0.0.1:8787"));
    EXPECT_EQ(c.port, 8787);
    EXPECT_EQ(c.certificateFingerprint, id.certificateFingerprint);
    EXPECT_EQ(c.pairingId, r.pairingId);
    EXPECT_EQ(c.nonce, r.nonce);
    EXPECT_EQ(c.expiresAtUtc, maintenant.addSecs(300));

    // A claimed request still shows its code; an approved or refused one no longer does.
    service.claimPairing("appareil", "Caisse", r.nonce, r.pairingId, secret());
    EXPECT_NO_THROW(qr.createPayload(r));
    service.approvePairing({1}, r.pairingId);
    // The inner try checks the sentence and rethrows; without the rethrow EXPECT_THROW would see
    // no exception and fail. r itself has not changed since the accepted call, so the refusal
    // comes from the stored state.
    EXPECT_THROW(
        {
            try {
                qr.createPayload(r);
            } catch (const LanJoinException& e) {
                EXPECT_EQ(e.message(), "Ce pairing ne peut plus être utilisé.");
                throw;
            }
        },
        LanJoinException);
    LanPairingRequest inconnue = r;
    inconnue.pairingId = "inconnu";
    EXPECT_THROW(qr.createPayload(inconnue), LanJoinException);
}

TEST(LanPairingRequestJson, KeysInOrder) {
    LanPairingRequest r;
    r.pairingId = "p";
    r.expiresAtUtc = maintenant;
    const auto json = r.toJson();
    // Fields left unset, such as the nonce, still get their keys.
    EXPECT_EQ(cles(json), (std::vector<std::string>{"schema", "version", "pairingId", "nonce", "serverId",
                                                    "deviceId", "deviceName", "entrepriseId", "endpoint",
                                                    "certificateFingerprint", "expiresAtUtc"}));
    EXPECT_EQ(json["schema"], "ZELVAN_LAN_PAIRING");
    EXPECT_EQ(json["expiresAtUtc"], "2026-12-17T09:00:00.000Z");
}
