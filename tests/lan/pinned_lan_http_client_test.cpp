/*
 * Tests the pinned HTTPS client and the gateway above it against scripted servers that answer,
 * stall, reset or show another certificate. The client tests cover its argument checks, the
 * comparison of endpoints, the pin and the reuse of a connection. The gateway tests add a pairing
 * store, which supplies the credential, and follow push, pull and status calls to a result or to
 * the SyncFailure carried by the future. A script is set with repondre before the exchange it is
 * meant for, and the servers' counts of requests, bytes and handshakes then show what was sent and
 * what was not.
 */
#include "core/argument_invalide_error.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/pinned_lan_http_client.h"
#include "lan/serveur_lan_scripte.h"
#include "platform/secret_store.h"
#include "support/attente.h"

#include <QThread>

#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;
using namespace std::chrono_literals;

namespace {

// The replies below spell this same id in their envelopes; one with another id, or none, fails as
// ServerIdentityMismatch.
const QString kServerId = QStringLiteral("srv-principal-0001");
const QString kCredential = QStringLiteral("cred-0001.ne-doit-jamais-apparaitre");

// Takes two digits at a time, so AB12 becomes ab:12 and the 64 digits of a SHA-256 become 32 pairs
// in 95 characters. An odd last digit would stand alone.
QString avecDeuxPoints(const QByteArray& hex) {
    QStringList octets;
    for (qsizetype i = 0; i < hex.size(); i += 2)
        octets.append(QString::fromLatin1(hex.mid(i, 2)).toLower());
    return octets.join(QLatin1Char(':'));
}

// A pairing store holding one active pairing with the principal device at `endpoint`.
struct Appairage {
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    LanClientPairingStore store{secrets, revision};

    explicit Appairage(const QString& endpoint, const QString& credential = kCredential) {
        LanClientPairing pairing;
        pairing.serverId = kServerId;
        pairing.endpoint = endpoint;
        pairing.certificateFingerprint = QString::fromLatin1(CertificatLan::principal().empreinte);
        pairing.credentialReference = LanClientPairingStore::credentialReference(QStringLiteral("cred-0001"));
        pairing.deviceId = QStringLiteral("sha256:appareil");
        pairing.entrepriseId = 3;
        pairing.establishmentIds = {7};
        pairing.pairedAtUtc = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
        store.save(pairing, credential);
    }
};

// The device, entreprise 3 and establishment 7 are those of the pairing in Appairage; the header
// test expects the same three values on the wire.
SyncAuthContext contexte() {
    return {QString(), QStringLiteral("sha256:appareil"), 3, 7, std::nullopt};
}

// The failure a finished future carries, or none when it holds a result.
template <typename T> std::optional<SyncFailure> echecDe(QFuture<T> futur) {
    // Qt throws a stored exception again from waitForFinished() as well as from result(), so both
    // calls are in the try. Only SyncFailure is turned into a return value; another exception goes
    // on to the test and fails it.
    try {
        futur.waitForFinished();
        futur.result();
    } catch (const SyncFailure& echec) {
        return echec;
    }
    return std::nullopt;
}

} // namespace

TEST(PinnedLanHttpClient, NormalisesAndChecksItsArgumentsBeforeAnyConnection) {
    const QByteArray hex = CertificatLan::principal().empreinte;
    // Outer spaces, colons and lower case are all undone, which gives back the certificate's own
    // hex.
    EXPECT_EQ(normalizeFingerprint(QStringLiteral("  ") + avecDeuxPoints(hex) + QStringLiteral(" ")),
              QString::fromLatin1(hex));

    struct Cas {
        const char* nom;
        QString empreinte;
        QString endpoint;
        const char* message; // none: accepted
        const char* argument;
    };
    const QString juste = QString::fromLatin1(hex);
    // The two length cases lie one digit on either side of the 64 that 32 bytes take. The case
    // without a host still has a port and a path, and the bare address parses as a relative path
    // with neither scheme nor host.
    const QList<Cas> cas = {
        {"lower case with colons", avecDeuxPoints(hex), "https://127.0.0.1:8787", nullptr, nullptr},
        {"63 characters", juste.left(63), "https://127.0.0.1:8787", "Fingerprint SHA-256 invalide.",
         "certificateFingerprint"},
        {"65 characters", juste + "A", "https://127.0.0.1:8787", "Fingerprint SHA-256 invalide.",
         "certificateFingerprint"},
        {"http", juste, "http://127.0.0.1:8787", "Endpoint HTTPS invalide.", "endpoint"},
        {"no host", juste, "https://:8787/x", "Endpoint HTTPS invalide.", "endpoint"},
        {"not an address", juste, "127.0.0.1", "Endpoint HTTPS invalide.", "endpoint"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        if (!c.message) {
            const auto client = createPinnedLanHttpClient(c.empreinte, QUrl(c.endpoint));
            EXPECT_EQ(client->expectedHost(), QStringLiteral("127.0.0.1"));
            EXPECT_EQ(client->expectedPort(), 8787);
            // With no authority in the configuration, nothing but the pin can vouch for a
            // certificate. The mode must not be VerifyNone, in which Qt completes the handshake
            // whatever certificate it is shown.
            EXPECT_TRUE(client->sslConfiguration().caCertificates().isEmpty());
            EXPECT_NE(client->sslConfiguration().peerVerifyMode(), QSslSocket::VerifyNone);
            continue;
        }
        try {
            createPinnedLanHttpClient(c.empreinte, QUrl(c.endpoint));
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentInvalideError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            EXPECT_EQ(e.nom(), QString::fromLatin1(c.argument));
        }
    }
    // A URL without a port stands for 443, the port of https.
    EXPECT_EQ(createPinnedLanHttpClient(juste, QUrl(QStringLiteral("https://poste.local")))->expectedPort(),
              443);
}

TEST(PinnedLanHttpClient, AcceptsOnlyTheScheme_HostAndPortOfThePairedEndpoint) {
    const QUrl associe(QStringLiteral("https://192.168.1.20:8787"));
    // The path takes no part in the comparison: /sync passes although the paired endpoint has
    // none.
    EXPECT_NO_THROW(
        validatePinnedLanEndpoint(QUrl(QStringLiteral("https://192.168.1.20:8787/sync")), associe));
    // Three cases change one part each: host, port, scheme. The last leaves the port out, which
    // means 443 and not 8787.
    for (const char* autre : {"https://192.168.1.21:8787", "https://192.168.1.20:8788",
                              "http://192.168.1.20:8787", "https://192.168.1.20"}) {
        SCOPED_TRACE(autre);
        try {
            validatePinnedLanEndpoint(QUrl(QString::fromLatin1(autre)), associe);
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentInvalideError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("L’hôte ou le port diffère de l’endpoint LAN associé."));
            EXPECT_EQ(e.nom(), QStringLiteral("endpoint"));
        }
    }
}

// Each hostile server against a client pinned to the principal certificate at one address.
// A refused connection sends nothing of the request: the server sees no byte after the
// handshake.
TEST(PinnedLanHttpClient, TrustsOnlyThePinnedCertificateAtThePinnedHostAndPort) {
    ServeurLanScripte juste;
    ServeurLanScripte autreCertificat(CertificatLan::autre());
    ServeurLanScripte ailleurs; // the right certificate, on another port
    ServeurLanScripte perime(CertificatLan::expire());
    // Every server would answer 200, so a refusal in the table can only come from the client.
    for (ServeurLanScripte* s : {&juste, &autreCertificat, &ailleurs, &perime})
        s->repondre([](const RequeteRecue&) { return Scenario{200, enveloppeSync("srv-principal-0001")}; });

    struct Cas {
        const char* nom;
        ServeurLanScripte* serveur;
        QByteArray empreinte;
        QString endpointDuClient;
        QString adresseAppelee;
        bool accepte;
    };
    const QByteArray pin = CertificatLan::principal().empreinte;
    // endpointDuClient is what the client is built for and adresseAppelee what the request names;
    // the last two cases make them differ. An expired certificate is accepted, since the matching
    // pin decides and not the dates. localhost leads to the same server as the paired address and
    // is refused all the same: the host is compared as written, not by where it leads.
    const QList<Cas> cas = {
        {"the pinned certificate", &juste, pin, juste.endpoint(), juste.endpoint(), true},
        {"an expired certificate whose pin matches", &perime, CertificatLan::expire().empreinte,
         perime.endpoint(), perime.endpoint(), true},
        {"another certificate at the pinned port", &autreCertificat, pin, autreCertificat.endpoint(),
         autreCertificat.endpoint(), false},
        {"the pinned certificate at another port", &ailleurs, pin, juste.endpoint(), ailleurs.endpoint(),
         false},
        {"the pinned certificate under another host name", &juste, pin, juste.endpoint(),
         QStringLiteral("https://localhost:%1").arg(juste.port()), false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // juste appears in two cases, so a refusal is checked against the counts from just before
        // it and not against zero.
        const qint64 avant = c.serveur->octetsRecus();
        const qsizetype requetesAvant = c.serveur->requetes().size();
        auto client = createPinnedLanHttpClient(QString::fromLatin1(c.empreinte), QUrl(c.endpointDuClient));
        LanHttpRequest requete{"POST",
                               QUrl(c.adresseAppelee + "/sync/push"),
                               {{"authorization", "Bearer x"}},
                               QByteArray("{\"corps\":\"secret\"}")};
        if (c.accepte) {
            EXPECT_EQ(client->exchange(requete, 5s, 1024).status, 200);
            ASSERT_EQ(c.serveur->requetes().size(), requetesAvant + 1);
            EXPECT_EQ(c.serveur->requetes().last().corps, QByteArray("{\"corps\":\"secret\"}"));
            continue;
        }
        try {
            client->exchange(requete, 5s, 1024);
            ADD_FAILURE() << "accepted";
        } catch (const LanHttpClientFailure&) {
        }
        EXPECT_EQ(c.serveur->octetsRecus(), avant);
        EXPECT_EQ(c.serveur->requetes().size(), requetesAvant);
    }
}

// A kept-alive connection the server dropped between two exchanges: the next request is written
// again on a new connection, once, and a server that drops that one too is a failure.
TEST(PinnedLanHttpClient, WritesARequestAgainOnANewConnectionWhenTheKeptOneWasDropped) {
    ServeurLanScripte serveur;
    serveur.repondre([](const RequeteRecue&) { return Scenario{200, enveloppeSync("srv-principal-0001")}; });
    auto client = createPinnedLanHttpClient(QString::fromLatin1(CertificatLan::principal().empreinte),
                                            QUrl(serveur.endpoint()));
    const LanHttpRequest requete{"POST", QUrl(serveur.endpoint() + "/sync/push"), {}, QByteArray("{}")};
    ASSERT_EQ(client->exchange(requete, 5s, 1024).status, 200);
    EXPECT_EQ(client->exchange(requete, 5s, 1024).status, 200);
    // Two exchanges over one encrypted connection: this proves a kept connection exists before it
    // is cut.
    EXPECT_EQ(serveur.connexionsChiffrees(), 1);

    serveur.couperConnexions();
    const LanHttpReply reponse = client->exchange(requete, 5s, 1024);
    EXPECT_EQ(reponse.status, 200);
    EXPECT_EQ(reponse.body, enveloppeSync("srv-principal-0001"));
    EXPECT_EQ(serveur.connexionsChiffrees(), 2);
    // Two requests before the cut and one after. The attempt on the dropped connection reached the
    // server as no request, so the repeated write was not handled twice.
    EXPECT_EQ(serveur.requetes().size(), 3);

    // A reset of the new connection itself is the exchange's failure, not another attempt.
    serveur.repondre([](const RequeteRecue&) {
        return Scenario{200, {}, {}, Scenario::Mode::reinitialiser};
    });
    // The kept connection is cut again, so the exchange uses up its one fresh connection before it
    // meets the reset.
    serveur.couperConnexions();
    try {
        client->exchange(requete, 5s, 1024);
        ADD_FAILURE() << "answered";
    } catch (const LanHttpClientFailure& e) {
        EXPECT_EQ(e.fault(), LanHttpFault::interrupted);
    }
    // Two connections so far and one for this exchange; a further attempt would have made it 4.
    EXPECT_EQ(serveur.connexionsChiffrees(), 3);
}

// 18.102's table: each refusal status, and each transport failure, to its category.
TEST(HttpSynchronisationRemoteGateway, MapsEachStatusAndTransportFailureToItsCategory) {
    using C = SyncFailureCategory;
    ServeurLanScripte serveur;
    ServeurLanScripte autreCertificat(CertificatLan::autre());
    // The server's answer reads this variable through a reference, so each case only assigns it
    // and one server does for the table.
    Scenario scenario;
    serveur.repondre([&](const RequeteRecue&) { return scenario; });
    autreCertificat.repondre([](const RequeteRecue&) {
        return Scenario{200, enveloppeSync("srv-principal-0001")};
    });

    struct Cas {
        const char* nom;
        Scenario scenario;
        C categorie;
        QString message;
        std::optional<int> statut;
    };
    // The message is made from the status alone: 401 gives Synchronisation refusée (HTTP 401). The
    // body's code and error text do not reach it.
    const auto refus = [](int statut, C categorie) {
        return Cas{"a refusal", Scenario{statut, "{\"code\":\"X\",\"error\":\"non\"}"}, categorie,
                   QStringLiteral("Synchronisation refusée (HTTP %1).").arg(statut), statut};
    };
    // Not every status falls in the category of its range: 408 and 504 join the silent server as
    // Timeout, 429 goes with 500 and 503, while 400 and 404 are permanent. Among the 200 replies,
    // a valid array is called invalid and unreadable text malformed; in the UTF-8 case the byte c3
    // opens a two-byte character that 28 cannot complete. The reply with neither schema nor server
    // id fails on the schema, which is thus checked first.
    QList<Cas> cas = {
        refus(401, C::Authentication),
        refus(403, C::Authorization),
        refus(409, C::BusinessConflict),
        refus(408, C::Timeout),
        refus(504, C::Timeout),
        refus(429, C::ServerUnavailable),
        refus(500, C::ServerUnavailable),
        refus(503, C::ServerUnavailable),
        refus(404, C::ContractPermanent),
        refus(400, C::ContractPermanent),
        {"an array",
         Scenario{200, "[1,2]"},
         C::ContractPermanent,
         QStringLiteral("Réponse serveur invalide."),
         {}},
        {"broken JSON",
         Scenario{200, "{\"schema\":"},
         C::ContractPermanent,
         QStringLiteral("Réponse serveur malformée."),
         {}},
        {"malformed UTF-8",
         Scenario{200, "{\"a\":\"\xc3\x28\"}"},
         C::ContractPermanent,
         QStringLiteral("Réponse serveur malformée."),
         {}},
        {"no envelope",
         Scenario{200, "{\"accepted\":[]}"},
         C::ContractPermanent,
         SyncResponseEnvelope::messageSchema(),
         {}},
        {"another server id",
         Scenario{200, enveloppeSync("srv-autre")},
         C::ServerIdentityMismatch,
         SyncResponseEnvelope::messageServerId(),
         {}},
        {"no server id",
         Scenario{200, "{\"schema\":\"ZELVAN_SYNC_RESPONSE\",\"version\":1}"},
         C::ServerIdentityMismatch,
         SyncResponseEnvelope::messageServerId(),
         {}},
        {"no answer",
         Scenario{200, {}, {}, Scenario::Mode::silence},
         C::Timeout,
         QStringLiteral("Délai de synchronisation dépassé."),
         {}},
        {"a reset", Scenario{200, {}, {}, Scenario::Mode::reinitialiser}, C::NetworkTransient, QString(), {}},
    };
    Appairage appairage(serveur.endpoint());
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.nom) + " " + c.message.toStdString());
        scenario = c.scenario;
        // A new gateway for each case, so no connection kept from the case before plays a part.
        // The 400 ms bound the wait for the silent server.
        HttpSynchronisationRemoteGateway gateway(serveur.endpoint(),
                                                 QString::fromLatin1(CertificatLan::principal().empreinte),
                                                 kServerId, appairage.store, 400ms);
        // A push reads its reply apart from the other routes: the same table holds for both.
        for (const bool pousse : {false, true}) {
            SCOPED_TRACE(pousse ? "push" : "pull");
            // The push carries no events: the failure under test comes from the reply or the
            // connection, not from what is sent.
            const auto echec = pousse ? echecDe(gateway.push({contexte(), {}}))
                                      : echecDe(gateway.pull(contexte(), QStringLiteral("12"), 500));
            ASSERT_TRUE(echec.has_value());
            EXPECT_EQ(nomSyncFailureCategory(echec->category()), nomSyncFailureCategory(c.categorie));
            // An empty message in the table leaves the text unchecked, as for the reset.
            if (!c.message.isEmpty()) {
                EXPECT_EQ(echec->message(), c.message);
            }
            // Set only when the status itself was the refusal; a 200 with a bad body gives no
            // status code.
            EXPECT_EQ(echec->statusCode(), c.statut);
            EXPECT_FALSE(echec->message().contains(kCredential));
        }
    }

    // The transport failures that need no script: another certificate, nobody listening.
    HttpSynchronisationRemoteGateway tls(autreCertificat.endpoint(),
                                         QString::fromLatin1(CertificatLan::principal().empreinte), kServerId,
                                         appairage.store, 2s);
    const auto certificat = echecDe(tls.push({contexte(), {}}));
    ASSERT_TRUE(certificat.has_value());
    EXPECT_EQ(certificat->category(), C::CertificateMismatch);
    EXPECT_EQ(certificat->message(), QStringLiteral("Certificat serveur incorrect."));
    EXPECT_EQ(autreCertificat.octetsRecus(), 0);

    quint16 portLibre = 0;
    {
        // Listens just long enough to be given a free port. Its destructor gives the port up at
        // the end of the block, so the gateway below finds no one there.
        ServeurLanScripte ferme;
        portLibre = ferme.port();
    }
    HttpSynchronisationRemoteGateway absent(QStringLiteral("https://127.0.0.1:%1").arg(portLibre),
                                            QString::fromLatin1(CertificatLan::principal().empreinte),
                                            kServerId, appairage.store, 2s);
    // status() reports failure in its result and not as an exception: result() returns normally
    // with available false, and failure holds what push and pull would have thrown.
    const SyncServerStatus statut = absent.status(contexte()).result();
    EXPECT_FALSE(statut.available);
    EXPECT_EQ(statut.message, QStringLiteral("Connexion LAN impossible."));
    ASSERT_TRUE(statut.failure.has_value());
    EXPECT_EQ(statut.failure->category(), C::NetworkTransient);
}

TEST(HttpSynchronisationRemoteGateway,
     RefusesAPlainOrUnpinnedEndpointAndABlankCredentialBeforeAnyConnection) {
    ServeurLanScripte serveur;
    const QString pin = QString::fromLatin1(CertificatLan::principal().empreinte);
    Appairage appairage(serveur.endpoint());
    try {
        HttpSynchronisationRemoteGateway(QStringLiteral("http://127.0.0.1:8787"), pin, kServerId,
                                         appairage.store);
        ADD_FAILURE() << "http accepted";
    } catch (const SyncFailure& e) {
        EXPECT_EQ(e.category(), SyncFailureCategory::ContractPermanent);
        EXPECT_EQ(e.message(),
                  QStringLiteral("HTTPS est obligatoire hors environnement localhost DEV/TEST."));
    }
    try {
        HttpSynchronisationRemoteGateway(serveur.endpoint(), QStringLiteral("  "), kServerId,
                                         appairage.store);
        ADD_FAILURE() << "blank pin accepted";
    } catch (const SyncFailure& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Configuration de pinning TLS invalide."));
    }
    // A pin that is present but too short, 40 digits of 64, passes the blank check and fails the
    // fingerprint check, hence the other exception type.
    EXPECT_THROW(
        HttpSynchronisationRemoteGateway(serveur.endpoint(), pin.left(40), kServerId, appairage.store),
        ArgumentInvalideError);

    HttpSynchronisationRemoteGateway parDefaut(serveur.endpoint(), pin, kServerId, appairage.store);
    EXPECT_EQ(parDefaut.timeout(), 15s);

    // A blank credential can be saved and the gateway built on it; the first pull then fails
    // through its future.
    Appairage sansCredential(serveur.endpoint(), QStringLiteral("   "));
    HttpSynchronisationRemoteGateway gateway(serveur.endpoint(), pin, kServerId, sansCredential.store, 2s);
    const auto echec = echecDe(gateway.pull(contexte(), std::nullopt, 500));
    ASSERT_TRUE(echec.has_value());
    EXPECT_EQ(echec->category(), SyncFailureCategory::Authentication);
    EXPECT_EQ(echec->message(), QStringLiteral("Authentification de synchronisation absente."));
    // Covers the whole test: neither the refused endpoints nor the gateway with the blank
    // credential began a handshake.
    EXPECT_EQ(serveur.poigneesDeMainCommencees(), 0);
}

TEST(HttpSynchronisationRemoteGateway, SendsTheCredentialAndContextHeadersAndReadsTheReplyOverOneConnection) {
    ServeurLanScripte serveur;
    int pushes = 0;
    serveur.repondre([&pushes](const RequeteRecue& r) {
        if (r.chemin == "/sync/pull")
            return Scenario{200, enveloppeSync("srv-principal-0001",
                                               "\"changes\":[],\"cursor\":\"12\",\"hasMore\":false")};
        // The first reply in the server's plain form, the second with an escape and an accent.
        if (r.chemin == "/sync/push" && pushes++ == 0)
            return Scenario{200, enveloppeSync("srv-principal-0001",
                                               "\"accepted\":[{\"eventId\":\"e1\",\"serverVersion\":4}],"
                                               "\"rejected\":[],\"conflicts\":[]")};
        // Reached by the second push: pushes++ is evaluated only when the path is that of a push,
        // so pulls and status calls do not count.
        if (r.chemin == "/sync/push")
            return Scenario{
                // The source holds two layers of escapes: the JSON receives a backslash and a
                // quote, which reads as the id e"1. The bytes c3 a9 are é in UTF-8, and a null
                // serverVersion is read as no version.
                200, enveloppeSync("srv-principal-0001",
                                   "\"accepted\":[],\"rejected\":[{\"eventId\":\"e\\\"1\","
                                   "\"serverVersion\":null,\"message\":\"Stock \xc3\xa9puis\xc3\xa9\"}],"
                                   "\"conflicts\":[{\"eventId\":\"e2\",\"serverVersion\":9}]")};
        return Scenario{200, enveloppeSync("srv-principal-0001", "\"available\":true")};
    });
    // The endpoint's path is dropped: the requests still arrive at /sync/pull and /sync/push.
    Appairage appairage(serveur.endpoint() + QStringLiteral("/ignored/path"));
    HttpSynchronisationRemoteGateway gateway(serveur.endpoint() + QStringLiteral("/ignored/path"),
                                             QString::fromLatin1(CertificatLan::principal().empreinte),
                                             kServerId, appairage.store, 5s);

    // Each result() waits for its reply before the next call, so the recorded requests are in a
    // known order: pull, status, push, push.
    const SyncPullResult pull = gateway.pull(contexte(), QStringLiteral("12"), 250).result();
    EXPECT_EQ(pull.cursor, QStringLiteral("12"));
    EXPECT_TRUE(gateway.status(contexte()).result().available);
    SyncOutboxEvent evenement;
    evenement.eventId = QStringLiteral("e1");
    evenement.entityType = QStringLiteral("produit");
    evenement.entityId = QStringLiteral("p1");
    evenement.operation = SyncOperation::Create;
    evenement.payload = QStringLiteral("{\"nom\":\"Riz\"}");
    const SyncPushResult push = gateway.push({contexte(), {evenement}}).result();
    EXPECT_EQ(push, (SyncPushResult{{SyncEventAck{QStringLiteral("e1"), 4, std::nullopt}}, {}, {}}));
    const SyncPushResult autre = gateway.push({contexte(), {evenement}}).result();
    EXPECT_EQ(autre, (SyncPushResult{
                         {},
                         {SyncEventAck{QStringLiteral("e\"1"), std::nullopt, QStringLiteral("Stock épuisé")}},
                         {SyncEventAck{QStringLiteral("e2"), 9, std::nullopt}}}));

    ASSERT_EQ(serveur.requetes().size(), 4);
    const RequeteRecue& r = serveur.requetes().first();
    EXPECT_EQ(r.methode, "POST");
    EXPECT_EQ(r.chemin, "/sync/pull");
    EXPECT_EQ(r.entetes.value("authorization"), "Bearer " + kCredential.toUtf8());
    EXPECT_EQ(r.entetes.value("x-zelvan-device-id"), "sha256:appareil");
    EXPECT_EQ(r.entetes.value("x-zelvan-entreprise-id"), "3");
    EXPECT_EQ(r.entetes.value("x-zelvan-etablissement-id"), "7");
    EXPECT_EQ(r.entetes.value("content-type"), "application/json; charset=utf-8");
    // Compared with the serialiser's own output for the same arguments, so this checks that the
    // gateway sends that text unchanged, not what the text should be.
    EXPECT_EQ(r.corps,
              QByteArray::fromStdString(syncPullRequestJson(contexte(), QStringLiteral("12"), 250).dump()));
    EXPECT_EQ(serveur.requetes().at(1).methode, "GET");
    EXPECT_EQ(serveur.requetes().at(1).entetes.value("content-length"), "0");
    EXPECT_EQ(serveur.requetes().at(2).chemin, "/sync/push");
    // Kept alive: one handshake for the four exchanges.
    EXPECT_EQ(serveur.connexionsChiffrees(), 1);
}

// The per-step timers, the reply's size limit and redirects, each against a server that
// misbehaves in one way.
TEST(HttpSynchronisationRemoteGateway, LimitsEachStepAndTheReplySizeAndNeverFollowsARedirect) {
    using C = SyncFailureCategory;
    // Would answer 200, so a followed redirect would turn the last case into a success and leave a
    // handshake here.
    ServeurLanScripte cible;
    cible.repondre([](const RequeteRecue&) { return Scenario{200, enveloppeSync("srv-principal-0001")}; });
    ServeurLanScripte serveur;
    Scenario scenario;
    serveur.repondre([&](const RequeteRecue&) { return scenario; });

    // 9 437 184 letters in an otherwise valid envelope, so the size is the only ground for
    // refusal.
    const QByteArray neufMio =
        enveloppeSync("srv-principal-0001", "\"pad\":\"" + QByteArray(9 * 1024 * 1024, 'a') + "\"");
    struct Cas {
        const char* nom;
        Scenario scenario;
        C categorie;
        std::optional<int> statut;
        // The size limits are given time enough to be the failure.
        std::chrono::milliseconds etape = 500ms;
    };
    // In the slow body, bytes go on arriving and the step still runs out: progress does not extend
    // it. The first 9 MiB reply can be refused on its announced length, but the one without a
    // length has to be counted as it comes in. The redirect fails as a refused status, 302.
    const QList<Cas> cas = {
        {"head then silence", Scenario{200, "{}", {}, Scenario::Mode::silenceApresTete}, C::Timeout, {}},
        {"a body slower than its step",
         Scenario{200, enveloppeSync("srv-principal-0001"), {}, Scenario::Mode::goutteAGoutte, 4, 150},
         C::Timeout,
         {}},
        {"9 MiB announced", Scenario{200, neufMio}, C::ContractPermanent, {}, 20s},
        {"9 MiB trickled without a length",
         Scenario{200, neufMio, {}, Scenario::Mode::goutteAGoutte, 256 * 1024, 0, -1},
         C::ContractPermanent,
         {},
         20s},
        {"a redirect to another port",
         Scenario{302, {}, {{"Location", cible.endpoint().toUtf8() + "/sync/pull"}}}, C::ContractPermanent,
         302},
    };
    Appairage appairage(serveur.endpoint());
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        scenario = c.scenario;
        HttpSynchronisationRemoteGateway gateway(serveur.endpoint(),
                                                 QString::fromLatin1(CertificatLan::principal().empreinte),
                                                 kServerId, appairage.store, c.etape);
        const auto debut = std::chrono::steady_clock::now();
        const auto echec = echecDe(gateway.pull(contexte(), std::nullopt, 500));
        ASSERT_TRUE(echec.has_value());
        EXPECT_EQ(nomSyncFailureCategory(echec->category()), nomSyncFailureCategory(c.categorie));
        EXPECT_EQ(echec->statusCode(), c.statut);
        if (c.categorie == C::Timeout) {
            EXPECT_EQ(echec->message(), QStringLiteral("Délai de synchronisation dépassé."));
            // A coarse timer may fire up to 5 % early, and the step is 500 ms.
            EXPECT_GE(std::chrono::steady_clock::now() - debut, 475ms);
        }
    }
    // No handshake was begun: the Location is not even tried.
    EXPECT_EQ(cible.poigneesDeMainCommencees(), 0);
}

// The synchronisation thread builds, uses and closes the gateway; the thread that runs the
// server (here the test's, in the program the UI's) goes on with its events meanwhile.
TEST(HttpSynchronisationRemoteGateway, RunsWhollyOnTheThreadThatOwnsIt) {
    ServeurLanScripte serveur;
    serveur.repondre([](const RequeteRecue&) {
        return Scenario{200, enveloppeSync("srv-principal-0001", "\"available\":true")};
    });
    Appairage appairage(serveur.endpoint());
    // Written on the other thread and read here only after wait(), which orders the two accesses.
    std::optional<SyncServerStatus> resultat;
    std::unique_ptr<QThread> synchronisation(QThread::create([&] {
        // Built inside the thread's function, so the gateway and the Qt objects it makes belong to
        // that thread; it is closed and destroyed there too.
        HttpSynchronisationRemoteGateway gateway(serveur.endpoint(),
                                                 QString::fromLatin1(CertificatLan::principal().empreinte),
                                                 kServerId, appairage.store, 5s);
        resultat = gateway.status(contexte()).result();
        gateway.close();
    }));
    synchronisation->start();
    // attendre must let this thread's events run, because the server answers from here. Calling
    // wait() straight away would block the server and leave the gateway to run into its 5 s limit.
    EXPECT_TRUE(attendre([&] { return synchronisation->isFinished(); }));
    synchronisation->wait();
    ASSERT_TRUE(resultat.has_value());
    EXPECT_TRUE(resultat->available);
    EXPECT_EQ(serveur.requetes().size(), 1);
}
