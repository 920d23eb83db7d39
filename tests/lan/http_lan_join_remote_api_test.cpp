/*
 * Drives the join client against a scripted server and checks both sides: what the client returns
 * or throws, and what the server received. A join goes in order through the identity check, the
 * claim, the status, the completion and the context catalogue. The claim leaves a secret in the
 * client's store, the status and completion send it again, and a successful completion removes it.
 * RoutesDeJonction plays a server that remembers the claim, while the failure tests swap in one
 * prepared answer or catalogue at a time. Join refusals and transport faults reach the caller as
 * different exception types, which messageDe turns into comparable text.
 */
#include "core/format_error.h"
#include "core/secure_random.h"
#include "lan/http_lan_join_remote_api.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_join_exception.h"
#include "lan/serveur_lan_scripte.h"
#include "platform/secret_store.h"
#include "sync/sync_failure.h"

#include <QCryptographicHash>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelvan;
using namespace zelvan::test;
using namespace std::chrono_literals;

namespace {

using json = nlohmann::ordered_json;

// The five join routes as the principal device answers them, with one pending request: the
// claim keeps the claim secret's hash, the completion requires the same secret.
struct RoutesDeJonction {
    // Digest of the latest claim's secret, replaced by each new claim. It is empty until the first
    // one, and a SHA-256 digest is never empty, so a status or completion sent before a claim is
    // refused.
    QByteArray empreinteSecret;
    QByteArray statut = "approved";

    Scenario operator()(const RequeteRecue& r) {
        // With false as the last argument, parse returns a discarded value for malformed text
        // instead of throwing inside the server's handler.
        const json corps =
            r.corps.isEmpty() ? json::object() : json::parse(r.corps.toStdString(), nullptr, false);
        if (r.chemin == "/lan/join/identity")
            return {200,
                    enveloppeJoin("\"serverId\":\"srv-a\",\"serverName\":\"Caisse 1\",\"entrepriseId\":3,"
                                  "\"active\":true")};
        if (r.chemin == "/lan/join/claim") {
            // Only the digest is kept. The later routes hash the secret they receive and compare
            // digests.
            empreinteSecret = QCryptographicHash::hash(
                QByteArray::fromStdString(corps.value("claimSecret", "")), QCryptographicHash::Sha256);
            return {200, enveloppeJoin("\"status\":\"pending\",\"confirmationCode\":\"048213\"")};
        }
        if (r.chemin == "/lan/join/status") {
            // The secret alone decides: the pairing id and the nonce in the body are not compared,
            // so a refusal here can only mean a wrong or absent secret.
            if (QCryptographicHash::hash(QByteArray::fromStdString(corps.value("claimSecret", "")),
                                         QCryptographicHash::Sha256) != empreinteSecret)
                return {400, enveloppeJoin("\"error\":\"Secret de revendication invalide.\"")};
            return {200, enveloppeJoin("\"status\":\"" + statut + "\"")};
        }
        if (r.chemin == "/lan/join/complete") {
            // Same comparison as for the status but another sentence, which lets a test tell which
            // route refused.
            if (QCryptographicHash::hash(QByteArray::fromStdString(corps.value("claimSecret", "")),
                                         QCryptographicHash::Sha256) != empreinteSecret)
                return {400, enveloppeJoin("\"error\":\"Nonce invalide.\"")};
            return {200, enveloppeJoin(
                             "\"credentialId\":\"cid-1\",\"credential\":\"cid-1.secret\",\"serverId\":"
                             "\"srv-a\",\"deviceId\":\"sha256:app\",\"entrepriseId\":3,"
                             "\"establishmentIds\":[2,5],\"createdAtUtc\":\"2026-12-17T09:00:00.000Z\"")};
        }
        // Read at each request, so a test that holds this object by reference can change the
        // catalogue between two calls.
        if (r.chemin == "/lan/join/contexts")
            return {200, enveloppeJoin(contextes)};
        return {404, enveloppeJoin("\"error\":\"Route JOIN inconnue.\"")};
    }

    // A fragment of members, not a whole document: enveloppeJoin builds the answer around it. Its
    // values agree with pairingPour: the same server, device and enterprise 3, and establishment
    // 2, which is one of the pairing's two.
    QByteArray contextes = "\"contexts\":{\"serverId\":\"srv-a\",\"deviceId\":\"sha256:app\","
                           "\"entrepriseId\":3,\"entrepriseUuid\":"
                           "\"ent-uuid\",\"nomEntreprise\":\"Boutique "
                           "Awa\",\"establishments\":[{\"id\":2,\"uuid\":\"e2\",\"code\":"
                           "\"E2\",\"nom\":\"Cotonou\"}]}";
};

// One device with its own secrets, so two instances can play two devices. Members are initialised
// in declaration order, and that order matters: store is built from secrets and revision, then api
// from store.
struct Client {
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    LanClientPairingStore store{secrets, revision};
    HttpLanJoinRemoteApi api{store, SecureRandom::systeme(), 600ms};
};

// Builds a join code aimed at the given server, with the port read back from the endpoint so that
// the two agree. The fingerprint defaults to the principal certificate whatever the server
// presents, which is how the certificate mismatch is produced further down.
LanJoinContract codePour(const ServeurLanScripte& serveur,
                         const QByteArray& empreinte = CertificatLan::principal().empreinte) {
    LanJoinContract code;
    code.serverId = QStringLiteral("srv-a");
    code.entrepriseId = 3;
    code.endpoint = QUrl(serveur.endpoint());
    code.port = code.endpoint.port();
    code.certificateFingerprint = QString::fromLatin1(empreinte);
    code.pairingId = QStringLiteral("pairing-000001");
    code.nonce = QStringLiteral("nonce-secret");
    return code;
}

LanClientPairing pairingPour(const ServeurLanScripte& serveur) {
    LanClientPairing p;
    p.serverId = QStringLiteral("srv-a");
    p.endpoint = serveur.endpoint();
    p.certificateFingerprint = QString::fromLatin1(CertificatLan::principal().empreinte);
    p.credentialReference = LanClientPairingStore::credentialReference(QStringLiteral("cid-1"));
    p.deviceId = QStringLiteral("sha256:app");
    p.entrepriseId = 3;
    // The order is 5 then 2, yet the contexts request is expected to carry etablissementId 2, so
    // the client does not simply send the first entry.
    p.establishmentIds = {5, 2};
    return p;
}

// The prefix keeps the exception type visible, so the right sentence thrown as the wrong type
// still fails the comparison. A call that succeeds gives "(no failure)" instead of passing
// unnoticed, and an exception of another type goes through to the caller.
template <typename F> QString messageDe(F&& appel) {
    try {
        appel();
    } catch (const LanJoinException& e) {
        return QStringLiteral("join: ") + e.message();
    } catch (const SyncFailure& e) {
        return QStringLiteral("sync %1: %2").arg(nomSyncFailureCategory(e.category()), e.message());
    }
    return QStringLiteral("(no failure)");
}

// A Qt message handler is a plain function and cannot capture state, so it reaches the current
// list through this pointer. While it is null, garderLigne drops the line.
QStringList* g_journal = nullptr;

void garderLigne(QtMsgType, const QMessageLogContext&, const QString& ligne) {
    if (g_journal)
        g_journal->append(ligne);
}

// The console lines written while it lives.
struct JournalCapture {
    QStringList lignes;
    QtMessageHandler precedent;
    JournalCapture() : precedent(qInstallMessageHandler(garderLigne)) { g_journal = &lignes; }
    // The previous handler comes back before the pointer is cleared and the list destroyed. Use
    // one capture at a time: the end of a nested one would leave the outer one with a null
    // pointer.
    ~JournalCapture() {
        qInstallMessageHandler(precedent);
        g_journal = nullptr;
    }
};

} // namespace

TEST(HttpLanJoinRemoteApi, RunsTheFiveExchangesWithTheClaimSecretKeptUntilCompletion) {
    ServeurLanScripte serveur;
    RoutesDeJonction routes;
    // Captured by reference: the digest saved during the claim must still be there when the status
    // and the completion arrive.
    serveur.repondre([&](const RequeteRecue& r) { return routes(r); });
    Client client;
    const LanJoinContract code = codePour(serveur);
    JournalCapture journal;

    EXPECT_EQ(client.api.verifyIdentity(QUrl(serveur.endpoint()), code.certificateFingerprint), "srv-a");
    EXPECT_EQ(client.api.claim(code, QStringLiteral("sha256:app"), QStringLiteral("Caisse 2")), "048213");
    // Read now because the completion deletes it, while the checks on the log and the request
    // bodies below still need its value.
    const auto secret = client.store.claimSecret(code.pairingId);
    ASSERT_TRUE(secret.has_value());
    EXPECT_EQ(secret->size(), 43);
    EXPECT_EQ(client.api.status(code), LanPairingStatus::approved);
    const LanDeviceCredential credential = client.api.complete(code);
    EXPECT_EQ(credential.credential, "cid-1.secret");
    EXPECT_EQ(credential.establishmentIds, (QList<qint64>{2, 5}));
    EXPECT_EQ(credential.createdAtUtc, QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC));
    EXPECT_FALSE(client.store.claimSecret(code.pairingId).has_value());
    const LanContextCatalog catalogue = client.api.contexts(pairingPour(serveur), credential.credential);
    EXPECT_EQ(catalogue.nomEntreprise(), "Boutique Awa");

    // The console follows each step by its path, and never shows a secret.
    EXPECT_TRUE(journal.lignes.contains("[LAN_JOIN_HTTP] RESPONSE /lan/join/claim 200"));
    EXPECT_TRUE(journal.lignes.contains("[LAN_JOIN_HTTP] STATUS_VALUE approved"));
    // as_const keeps the range loop from detaching the shared list.
    for (const QString& ligne : std::as_const(journal.lignes)) {
        EXPECT_FALSE(ligne.contains(QStringLiteral("nonce-secret")) || ligne.contains(*secret) ||
                     ligne.contains(QStringLiteral("cid-1.secret")))
            << ligne.toStdString();
    }

    // Requests are listed in order of arrival: 0 identity, 1 claim, 2 status, 3 completion, 4
    // contexts. The size is asserted first so that a missing request stops the test before an
    // index goes out of range.
    const QList<RequeteRecue>& r = serveur.requetes();
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r[0].methode, "GET");
    EXPECT_EQ(r[0].entetes.value("content-length"), "0");
    EXPECT_FALSE(r[0].entetes.contains("authorization"));
    // ordered_json writes members in insertion order, so this compares byte for byte and also
    // fixes the order of the fields.
    EXPECT_EQ(r[1].corps, QByteArray::fromStdString(json{{"serverId", "srv-a"},
                                                         {"entrepriseId", 3},
                                                         {"pairingId", "pairing-000001"},
                                                         {"nonce", "nonce-secret"},
                                                         {"deviceId", "sha256:app"},
                                                         {"deviceName", "Caisse 2"},
                                                         {"claimSecret", secret->toStdString()}}
                                                        .dump()));
    // The status is asked with the claim's secret: the server tells it only to the claimant.
    EXPECT_EQ(r[2].corps, QByteArray::fromStdString(json{{"serverId", "srv-a"},
                                                         {"entrepriseId", 3},
                                                         {"pairingId", "pairing-000001"},
                                                         {"nonce", "nonce-secret"},
                                                         {"claimSecret", secret->toStdString()}}
                                                        .dump()));
    EXPECT_EQ(r[4].entetes.value("authorization"), "Bearer cid-1.secret");
    EXPECT_EQ(
        r[4].corps,
        "{\"serverId\":\"srv-a\",\"deviceId\":\"sha256:app\",\"entrepriseId\":3,\"etablissementId\":2}");
}

TEST(HttpLanJoinRemoteApi, CompletesOnlyWithTheSecretOfItsOwnClaim) {
    ServeurLanScripte serveur;
    RoutesDeJonction routes;
    serveur.repondre([&](const RequeteRecue& r) { return routes(r); });
    Client client;
    // Uses the same code as client but has its own store, so it has no claim secret until one is
    // saved by hand below.
    Client intrus;
    const LanJoinContract code = codePour(serveur);
    client.api.claim(code, QStringLiteral("sha256:app"), QStringLiteral("Caisse 2"));

    // Another device that read the same code holds no secret of this claim.
    EXPECT_EQ(messageDe([&] { intrus.api.status(code); }), "join: Secret de revendication invalide.");
    // The refused request changed nothing for the real claimant, since the server replaces its
    // digest only on a new claim.
    EXPECT_EQ(client.api.status(code), LanPairingStatus::approved);
    // No route here sends this sentence: without a stored secret, complete is refused by the
    // client itself. The status above did reach the server and brought back the server's own
    // refusal.
    EXPECT_EQ(messageDe([&] { intrus.api.complete(code); }),
              "join: Revendication absente de cet appareil : scannez à nouveau le code.");
    // A made-up secret gets past the client's own check, so the next refusal comes from the
    // server's comparison of digests.
    intrus.store.saveClaimSecret(code.pairingId, QStringLiteral("devine"));
    EXPECT_EQ(messageDe([&] { intrus.api.complete(code); }), "join: Nonce invalide.");
    // The failed attempts did not use up the claim: its owner can still complete it.
    EXPECT_NO_THROW(client.api.complete(code));
}

// 19.113's failure mapping, one misbehaving server per row.
TEST(HttpLanJoinRemoteApi, MapsRefusalsAndTransportFaultsToTheirFailures) {
    ServeurLanScripte serveur;
    // Its answer is a valid one, so the failure expected from it below can only come from its
    // certificate.
    ServeurLanScripte autreCertificat(CertificatLan::autre());
    Scenario scenario;
    // Captured by reference, so assigning scenario in the loop sets the next answer without
    // starting another server.
    serveur.repondre([&](const RequeteRecue&) { return scenario; });
    autreCertificat.repondre([](const RequeteRecue&) {
        return Scenario{200, enveloppeJoin("\"status\":\"pending\"")};
    });
    struct Cas {
        const char* nom;
        Scenario scenario;
        QString attendu;
    };
    // An answer in JSON that breaks the join format is a join failure; text that is not JSON,
    // silence and a reset are sync failures with a category. Hence "[]" and the unquoted word
    // pending fall on different sides. The envelope is checked before the error sentence is used:
    // the 400 without one reports an incompatible answer, not "Nonce invalide."
    const QList<Cas> cas = {
        {"a refusal with its sentence",
         {409, enveloppeJoin("\"error\":\"Approbation serveur requise.\"")},
         "join: Approbation serveur requise."},
        {"a refusal without one", {403, enveloppeJoin("\"error\":null")}, "join: JOIN refusé."},
        {"a refusal without the envelope",
         {400, "{\"error\":\"Nonce invalide.\"}"},
         "join: Réponse JOIN incompatible."},
        {"another version",
         {200, "{\"schema\":\"ZELVAN_LAN_JOIN_RESPONSE\",\"version\":2,\"status\":\"pending\"}"},
         "join: Réponse JOIN incompatible."},
        {"a list", {200, "[]"}, "join: Réponse JOIN invalide."},
        {"not JSON", {200, "pending"}, "sync contractPermanent: Réponse JOIN invalide."},
        {"no answer", {200, {}, {}, Scenario::Mode::silence}, "sync timeout: Délai JOIN dépassé."},
        {"a reset",
         {200, {}, {}, Scenario::Mode::reinitialiser},
         "sync networkTransient: Connexion LAN impossible."},
        {"an unknown status", {200, enveloppeJoin("\"status\":\"perdu\"")}, "(other)"},
    };
    Client client;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        scenario = c.scenario;
        // A marker, not a message: the envelope is valid but the status word is unknown, and that
        // must surface as a FormatError.
        if (c.attendu == "(other)") {
            EXPECT_THROW(client.api.status(codePour(serveur)), FormatError);
            continue;
        }
        // No claim was made with this client, so the status request goes out even when the store
        // holds no secret.
        EXPECT_EQ(messageDe([&] { client.api.status(codePour(serveur)); }), c.attendu);
    }

    EXPECT_EQ(messageDe([&] { client.api.status(codePour(autreCertificat)); }),
              "join: Certificat serveur incorrect.");
    // The certificate is judged before the request is sent, so the nonce in the body never reaches
    // a server with the wrong one.
    EXPECT_EQ(autreCertificat.octetsRecus(), 0);

    LanJoinContract enClair = codePour(serveur);
    enClair.endpoint.setScheme(QStringLiteral("http"));
    // Host and port still lead to a listening server, so an unchanged request count shows that the
    // scheme is refused before anything is sent.
    const qsizetype avant = serveur.requetes().size();
    EXPECT_EQ(messageDe([&] { client.api.status(enClair); }), "join: HTTPS est obligatoire.");
    EXPECT_EQ(serveur.requetes().size(), avant);

    // An identity answer without serverId gives an empty string, not an exception, so a caller has
    // to compare the result with the server it expects.
    scenario = {200, enveloppeJoin("\"serverName\":\"Caisse 1\"")};
    EXPECT_EQ(client.api.verifyIdentity(QUrl(serveur.endpoint()),
                                        QString::fromLatin1(CertificatLan::principal().empreinte)),
              QString());
}

TEST(HttpLanJoinRemoteApi, KeepsTheReceivedCatalogueWithinTheCredentialsRights) {
    ServeurLanScripte serveur;
    RoutesDeJonction routes;
    serveur.repondre([&](const RequeteRecue& r) { return routes(r); });
    Client client;
    const LanClientPairing pairing = pairingPour(serveur);
    // A copy of the valid catalogue: the loop overwrites routes.contextes, and the first three
    // variants each change one thing in this text.
    const QByteArray juste = routes.contextes;
    struct Cas {
        const char* nom;
        QByteArray contextes;
        QString attendu;
    };
    // Establishment 8 is not among the pairing's 5 and 2.
    QByteArray horsDroits = juste;
    horsDroits.replace("\"id\":2", "\"id\":8");
    QByteArray autreAppareil = juste;
    autreAppareil.replace("sha256:app", "sha256:autre");
    // Establishment 5 is within the pairing's rights and has its own id and uuid. What makes the
    // catalogue ambiguous is the code E2, now carried by two establishments.
    QByteArray doublon = juste;
    doublon.replace("}]}", "},{\"id\":5,\"uuid\":\"e5\",\"code\":\"E2\",\"nom\":\"Bohicon\"}]}");
    const QList<Cas> cas = {
        {"an establishment outside the pairing", horsDroits,
         "join: Contexte reçu hors des droits du credential."},
        {"another device", autreAppareil, "join: Contexte reçu hors des droits du credential."},
        {"an ambiguous catalogue", doublon, "join: Conflit de contexte : catalogue invalide."},
        {"no catalogue", "\"autre\":1", "join: Catalogue de contextes invalide."},
        {"a catalogue that is a list", "\"contexts\":[]", "join: Catalogue de contextes invalide."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        routes.contextes = c.contextes;
        EXPECT_EQ(messageDe([&] { client.api.contexts(pairing, QStringLiteral("cid-1.secret")); }),
                  c.attendu);
    }

    // Both calls below must fail on their arguments alone, which the unchanged count confirms at
    // the end. A credential made only of blanks counts as absent.
    const qsizetype avant = serveur.requetes().size();
    LanClientPairing sansEtablissement = pairing;
    sansEtablissement.establishmentIds.clear();
    EXPECT_EQ(messageDe([&] { client.api.contexts(sansEtablissement, QStringLiteral("cid-1.secret")); }),
              "join: Credential ou établissements autorisés absents.");
    EXPECT_EQ(messageDe([&] { client.api.contexts(pairing, QStringLiteral("  ")); }),
              "join: Credential ou établissements autorisés absents.");
    EXPECT_EQ(serveur.requetes().size(), avant);
}
