/*
 * Drives the LAN listener through client sockets and checks what a peer sees of it: routes,
 * credentials, size and time limits, rate windows, and how it starts, stops and moves to another
 * address. A request is sent as raw bytes by a ClientLan and read back as a ReponseHttp, and
 * attendreErreur checks the shape that error replies share. The gateway and the authenticator are
 * test doubles that record their calls, and the clock is advanced by hand, so a time limit is
 * reached without waiting for it. Before moving the clock or counting slots, the tests wait until
 * a counter or a set timer shows that the listener has got there.
 */
#include "platform/accuse_reception.h"
#include "support_lan.h"
#include "sync/sync_wire.h"
#include "sync_server/support_corps.h"

#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#if defined(Q_OS_LINUX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

using namespace zelvan;
using namespace zelvan::test;

namespace {

using Entetes = QList<QPair<QByteArray, QByteArray>>;

// The order matters: tests change entry 1 (the device) and entry 2 (the enterprise) by index, and
// removeLast() drops the establishment. The values agree with those written by corpsPull and
// corpsPush.
const Entetes kEntetesPoste{{"Authorization", "Bearer jeton-1"},
                            {"X-Zelvan-Device-Id", "poste-2"},
                            {"X-Zelvan-Entreprise-Id", "1"},
                            {"X-Zelvan-Etablissement-Id", "1"}};

// Written as text, without spaces, because one test replaces "version":1 in it. The cursor is
// inserted as it is, so it must need no JSON escaping. There is no limit field, which the gateway
// sees as -1.
QByteArray corpsPull(const char* curseur = "0") {
    return QByteArray(R"({"schema":"ZELVAN_SYNC_BATCH","version":1,"deviceId":"poste-2","entrepriseId":1,)"
                      R"("etablissementId":1,"cursor":")") +
           curseur + "\"}";
}

// Events are numbered from 0: corpsPush(3) holds evt-p-0, evt-p-1 and evt-p-2. The ordered JSON
// type keeps the fields in the order they are set here.
QByteArray corpsPush(int evenements) {
    nlohmann::ordered_json corps = nlohmann::ordered_json::object();
    corps["schema"] = "ZELVAN_SYNC_BATCH";
    corps["version"] = 1;
    corps["deviceId"] = "poste-2";
    corps["entrepriseId"] = 1;
    corps["etablissementId"] = 1;
    corps["events"] = nlohmann::ordered_json::array();
    for (int i = 0; i < evenements; ++i) {
        const std::string id = "p-" + std::to_string(i);
        // Parsing the template and dumping it again removes its line breaks and spaces, and a
        // mistake in the template throws here instead of reaching the server as a bad request.
        corps["events"].push_back(nlohmann::ordered_json::parse(
            R"({"eventId": "evt-)" + id + R"(", "entityType": "product", "entityId": ")" + id +
            R"(", "operation": "update", "localVersion": 2, "scope": "establishment", "expectedServerVersion": 1,
            "payload": {"syncId": ")" +
            id +
            R"(", "nom": "Savon", "prixVente": 1500, "stock": 12.5, "actif": 1, "entrepriseId": 1},
            "createdAtUtc": "2026-03-05T09:00:00.000Z"})"));
    }
    return QByteArray::fromStdString(corps.dump());
}

// An ASSERT in a helper leaves the helper and not its caller, so a test that goes on to use the
// reply checks for itself that there is one.
void attendreErreur(const std::optional<ReponseHttp>& r, int statut, const char* code,
                    const QString& message) {
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->statut, statut) << r->corps.constData();
    EXPECT_EQ(r->code(), code);
    EXPECT_EQ(QString::fromStdString(r->json().value("error", std::string())), message);
    EXPECT_EQ(r->entetes.value("connection").toStdString(), "close");
    EXPECT_EQ(r->entetes.value("content-type").toStdString(), "application/json; charset=utf-8");
    // Checked both ways: a 429 must carry Retry-After and another status must not.
    EXPECT_EQ(r->entetes.contains("retry-after"), statut == 429);
    EXPECT_TRUE(r->fermee) << "an error reply closes its connection";
}

// Each test gets a new fixture, so its listener, counters, rate windows and recorded calls start
// afresh.
class LanSyncServerTest : public ::testing::Test {
protected:
    // Opens a new connection for each request, which the tables of refusals need because an error
    // reply closes the connection it came on.
    std::optional<ReponseHttp> une(const QByteArray& requete) {
        ClientLan client(serveur.port());
        return client.requete(requete);
    }
    ServeurLanDeTest serveur;
};

TEST_F(LanSyncServerTest, RoutesAndMethods) {
    struct Cas {
        QByteArray methode;
        QByteArray chemin;
        int statut;
        const char* code;
    };
    // A known path with the wrong method gives 405; an unknown path gives 404 whatever the method.
    // Paths match exactly: a trailing slash or one more letter makes another path. /lan/join/claim
    // is unknown here because this fixture passes no join handler; LanSyncServerJoin passes one
    // and gets 200 for the same path.
    for (const Cas& c :
         {Cas{"POST", "/sync/status", 405, "METHOD_NOT_ALLOWED"},
          Cas{"GET", "/sync/push", 405, "METHOD_NOT_ALLOWED"},
          Cas{"PUT", "/sync/pull", 405, "METHOD_NOT_ALLOWED"}, Cas{"GET", "/sync/nothing", 404, "NOT_FOUND"},
          Cas{"POST", "/sync/push/", 404, "NOT_FOUND"}, Cas{"GET", "/lan/joinx", 404, "NOT_FOUND"},
          Cas{"POST", "/lan/join/claim", 404, "NOT_FOUND"}}) {
        const auto r = une(requeteHttp(c.methode, c.chemin));
        const QString message =
            c.statut == 405 ? QStringLiteral("Méthode non autorisée.") : QStringLiteral("Route inconnue.");
        SCOPED_TRACE((c.methode + " " + c.chemin).toStdString());
        attendreErreur(r, c.statut, c.code, message);
        if (r) {
            // These two statuses have their own reason phrase, whereas the 409 of the join test is
            // sent with the plain word Error.
            EXPECT_TRUE(r->ligne ==
                        (c.statut == 405 ? "HTTP/1.1 405 Method Not Allowed" : "HTTP/1.1 404 Not Found"));
        }
    }
    EXPECT_TRUE(serveur.authentificateur.lesAppels().isEmpty()) << "no route, no authorisation";
}

TEST_F(LanSyncServerTest, BearerCredentialIsRequiredAndChecked) {
    const QString refus = QStringLiteral("Authentification refusée.");
    struct Cas {
        const char* nom;
        QByteArray autorisation;
        int statut;
    };
    // The scheme is matched with its capital and its space. The two long credentials repeat the
    // same letter, so length alone separates them: 512 characters pass and 513 do not.
    for (const Cas& c : {Cas{"absent", QByteArray(), 401}, Cas{"minuscule", "bearer jeton-1", 401},
                         Cas{"sans espace", "Bearerjeton-1", 401}, Cas{"vide", "Bearer ", 401},
                         Cas{"513 caracteres", "Bearer " + QByteArray(513, 'a'), 401},
                         Cas{"revoque", "Bearer jeton-revoque", 401},
                         Cas{"512 caracteres", "Bearer " + QByteArray(512, 'a'), 200}}) {
        SCOPED_TRACE(c.nom);
        Entetes entetes;
        // An empty value leaves the header out altogether; the header with nothing after the
        // scheme is the case named vide.
        if (!c.autorisation.isEmpty())
            entetes.append({"Authorization", c.autorisation});
        const auto r = une(requeteHttp("GET", "/sync/status", {}, entetes));
        if (c.statut == 401) {
            // The refused cases share one code and one message, so the reply does not tell a
            // missing credential from a malformed or revoked one.
            attendreErreur(r, 401, "UNAUTHORIZED", refus);
        } else {
            ASSERT_TRUE(r);
            EXPECT_EQ(r->statut, 200) << r->corps.constData();
        }
    }
}

// A status without headers nor body is the principal device's own context, under the name of
// the status device; the credential still goes to the authenticator.
TEST_F(LanSyncServerTest, WholeStatusPushAndPullAgainstTheEnvelope) {
    QList<QString> journal;
    // Qt takes a plain function as message handler, so the lambda can capture nothing and reaches
    // the journal through static variables. The mutex is there because messages may come from the
    // listener's thread as well as from this one.
    static QMutex verrouJournal;
    static QList<QString>* cible = nullptr;
    cible = &journal;
    const QtMessageHandler avant =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            QMutexLocker v(&verrouJournal);
            if (cible)
                cible->append(m);
        });

    // One client for the three requests: the test also covers a connection that is reused after a
    // 200.
    ClientLan client(serveur.port());
    const auto statut = client.requete(requeteHttp("GET", "/sync/status"));
    ASSERT_TRUE(statut);
    ASSERT_EQ(statut->statut, 200) << statut->corps.constData();
    EXPECT_NO_THROW(SyncResponseEnvelope::check(statut->json(), QStringLiteral("srv-test")));
    // The text is compared whole, which fixes the field order: schema, version and serverId first,
    // then the fields of the answer.
    EXPECT_EQ(statut->corps.toStdString(),
              R"({"schema":"ZELVAN_SYNC_RESPONSE","version":1,"serverId":"srv-test",)"
              R"("available":true,"message":"Serveur prêt."})");
    // A recorded call reads device/enterprise/establishment.
    EXPECT_EQ(serveur.authentificateur.lesAppels(), QStringList{"status-device/1/1"});
    EXPECT_FALSE(statut->fermee);

    // The same connection carries the next requests.
    const auto push = client.requete(requeteHttp("POST", "/sync/push", corpsPush(3), kEntetesPoste));
    ASSERT_TRUE(push);
    ASSERT_EQ(push->statut, 200) << push->corps.constData();
    EXPECT_NO_THROW(SyncResponseEnvelope::check(push->json(), QStringLiteral("srv-test")));
    const SyncPushResult resultat = SyncPushResult::fromJson(push->json());
    ASSERT_EQ(resultat.accepted.size(), 3);
    EXPECT_EQ(resultat.accepted[2].eventId, QStringLiteral("evt-p-2"));
    {
        // The lock has its own block so that it is free again when the next request reaches the
        // gateway.
        QMutexLocker v(&serveur.passerelle.mutex);
        ASSERT_EQ(serveur.passerelle.lots.size(), 1);
        const SyncPushBatch& lot = serveur.passerelle.lots.first();
        // The gateway receives the bare credential, without the Bearer scheme.
        EXPECT_EQ(lot.context.token, QStringLiteral("jeton-1"));
        EXPECT_EQ(lot.context.deviceId, QStringLiteral("poste-2"));
        ASSERT_EQ(lot.events.size(), 3);
        EXPECT_EQ(lot.events[1].entityId, QStringLiteral("p-1"));
    }

    // The cursor 7 goes out in the request and must reach the gateway unchanged, while the 2 read
    // from the page below is the gateway's answer. Different values show that one is not echoed as
    // the other.
    serveur.passerelle.changementsAuPull = 2;
    const auto pull = client.requete(requeteHttp("POST", "/sync/pull", corpsPull("7"), kEntetesPoste));
    ASSERT_TRUE(pull);
    ASSERT_EQ(pull->statut, 200) << pull->corps.constData();
    EXPECT_NO_THROW(SyncResponseEnvelope::check(pull->json(), QStringLiteral("srv-test")));
    const SyncPullResult page = SyncPullResult::fromJson(pull->json());
    EXPECT_EQ(page.changes.size(), 2);
    EXPECT_EQ(page.cursor, QStringLiteral("2"));
    {
        QMutexLocker v(&serveur.passerelle.mutex);
        EXPECT_EQ(serveur.passerelle.curseurs, QStringList{"7"});
        EXPECT_EQ(serveur.passerelle.limites, QList<int>{-1}) << "no limit in the body: the unpaged pull";
    }
    // Three requests on one connection make three authorisations: being admitted once does not
    // cover the requests that follow.
    EXPECT_EQ(serveur.authentificateur.lesAppels().size(), 3);
    ASSERT_FALSE(serveur.portees.isEmpty());
    EXPECT_TRUE(serveur.portees.last().deadline.has_value())
        << "the server logic gets the request's deadline";

    // The former handler comes back first, then the pointer is cleared under the lock. A message
    // still in the lambda either finishes its append or finds null, so nothing writes to the local
    // journal once it is read below.
    qInstallMessageHandler(avant);
    {
        QMutexLocker v(&verrouJournal);
        cible = nullptr;
    }
    // The push and the pull both carried this credential in their headers, and no captured message
    // may show it.
    for (const QString& ligne : journal)
        EXPECT_FALSE(ligne.contains(QStringLiteral("jeton-1"))) << ligne.toStdString();
}

TEST_F(LanSyncServerTest, BootstrapAndFailuresOfTheServerLogic) {
    const QByteArray page = QByteArray::fromStdString(zelvan::test::bootstrap().dump());
    const auto r = une(requeteHttp("POST", "/sync/bootstrap", page, kEntetesPoste));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->statut, 200) << r->corps.constData();
    EXPECT_EQ(r->corps.toStdString(), R"({"schema":"ZELVAN_SYNC_RESPONSE","version":1,"serverId":"srv-test",)"
                                      R"("accepted":true,"serverHasData":false})");

    // A failure of the server logic is the request's payload, not its credential.
    serveur.passerelle.echouer = true;
    attendreErreur(une(requeteHttp("GET", "/sync/status")), 400, "INVALID_PAYLOAD",
                   QStringLiteral("Payload invalide."));
    // A status carries no body; a version other than 1 is told apart.
    serveur.passerelle.echouer = false;
    // The headers are the valid ones, so the body alone causes the refusal.
    attendreErreur(une(requeteHttp("GET", "/sync/status", "{\"a\":1}", kEntetesPoste)), 400,
                   "INVALID_PAYLOAD", QStringLiteral("Payload invalide."));
    QByteArray version2 = corpsPull();
    // If the text were not found, the body would stay at version 1 and be accepted, and the
    // expected 400 would fail the test.
    version2.replace("\"version\":1", "\"version\":2");
    attendreErreur(une(requeteHttp("POST", "/sync/pull", version2, kEntetesPoste)), 400,
                   "UNSUPPORTED_VERSION", QStringLiteral("Version incompatible."));
    // Ids that are not ids never reach the authenticator.
    Entetes zero = kEntetesPoste;
    zero[2].second = "zero";
    // Earlier requests of this test already reached the authenticator, so the count is compared
    // with its value just before and not with zero.
    const int avant = serveur.authentificateur.lesAppels().size();
    attendreErreur(une(requeteHttp("POST", "/sync/pull", corpsPull(), zero)), 400, "INVALID_PAYLOAD",
                   QStringLiteral("Payload invalide."));
    EXPECT_EQ(serveur.authentificateur.lesAppels().size(), avant);
}

TEST_F(LanSyncServerTest, HeadersThatDisagreeWithTheBodyAreRefusedAfterAuthorisation) {
    Entetes entetes = kEntetesPoste;
    // Unlike the word zero, 01 reads as a number: the authenticator is called with enterprise 1.
    // The request is refused afterwards, because the header as written is not the 1 of the body.
    entetes[2].second = "01";
    attendreErreur(une(requeteHttp("POST", "/sync/pull", corpsPull(), entetes)), 401, "UNAUTHORIZED",
                   QStringLiteral("Authentification refusée."));
    EXPECT_EQ(serveur.authentificateur.lesAppels(), QStringList{"poste-2/1/1"});

    Entetes deux = kEntetesPoste;
    // Drops the establishment header, leaving the device and the enterprise.
    deux.removeLast();
    const auto r = une(requeteHttp("POST", "/sync/pull", corpsPull(), deux));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statut, 200) << "two headers: authorised after the body with its own values";
    EXPECT_EQ(serveur.authentificateur.lesAppels().size(), 2);
}

TEST_F(LanSyncServerTest, BodyAndRequestLimits) {
    // Stops after the credential line, without the blank line that ends a head, so each case adds
    // its own headers and closes the head itself.
    const QByteArray pousse = "POST /sync/push HTTP/1.1\r\nAuthorization: Bearer jeton-1\r\n";
    struct Cas {
        const char* nom;
        QByteArray octets;
        int statut;
        const char* code;
    };
    // The sizes sit on the limits. A push may declare 2 097 152 bytes (2 MiB), so 2 097 153 is
    // refused on the declaration with no body sent. A pull may hold 16 384 bytes: one more gives
    // 413, while exactly that many are read and then fail on their content. A line may hold 8 Kio,
    // and the unfinished GET shows that the limit applies before any end of line. Two lengths are
    // refused even when equal, and the 100 000 brackets fit the push limit, so their refusal comes
    // from the content.
    const QList<Cas> cas{
        {"push de 2 097 153 octets declares", pousse + "Content-Length: 2097153\r\n\r\n", 413,
         "PAYLOAD_TOO_LARGE"},
        {"pull de 16 385 octets declares",
         "POST /sync/pull HTTP/1.1\r\nAuthorization: Bearer jeton-1\r\nContent-Length: 16385\r\n\r\n" +
             QByteArray(16385, ' '),
         413, "PAYLOAD_TOO_LARGE"},
        {"16 384 octets sur pull: lus, puis refuses par la forme",
         "POST /sync/pull HTTP/1.1\r\nAuthorization: Bearer jeton-1\r\nContent-Length: 16384\r\n\r\n" +
             QByteArray(16384, ' '),
         400, "UNSUPPORTED_VERSION"},
        {"chunked", pousse + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 400,
         "INVALID_PAYLOAD"},
        {"deux longueurs", pousse + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400,
         "INVALID_PAYLOAD"},
        {"ligne d'en-tete de plus de 8 Kio", pousse + "X-Long: " + QByteArray(8300, 'a') + "\r\n\r\n", 400,
         "INVALID_PAYLOAD"},
        {"ligne de requete de plus de 8 Kio",
         "GET /sync/status?" + QByteArray(8300, 'a') + " HTTP/1.1\r\n\r\n", 400, "INVALID_PAYLOAD"},
        {"methode en minuscules", "get /sync/status HTTP/1.1\r\nAuthorization: Bearer jeton-1\r\n\r\n", 400,
         "INVALID_PAYLOAD"},
        {"methode GET suivie de 10 Kio", "GET " + QByteArray(10240, 'A'), 400, "INVALID_PAYLOAD"},
        {"JSON profond de 100 000", pousse + "Content-Length: 100000\r\n\r\n" + QByteArray(100000, '['), 400,
         "INVALID_PAYLOAD"},
        {"UTF-8 invalide", pousse + "Content-Length: 9\r\n\r\n{\"a\":\"\xc3\x28\"}", 400, "INVALID_PAYLOAD"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = une(c.octets);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->statut, c.statut) << r->corps.constData();
        EXPECT_EQ(r->code(), c.code);
        EXPECT_EQ(r->entetes.value("connection").toStdString(), "close");
        EXPECT_TRUE(r->fermee);
    }
    // The refusals above must have given back any slot they took; a leak of one per case would
    // show here.
    EXPECT_EQ(serveur.serveur->runtime().activeRequests(), 0);
}

// The body of a push past its limit is refused as soon as the total passes it, without reading
// the rest: the client is still sending when the refusal arrives.
TEST_F(LanSyncServerTest, AnUndeclaredOverlongBodyIsCutAtTheLimit) {
    ClientLan client(serveur.port());
    ASSERT_TRUE(client.connecter());
    client.ecrire(
        "POST /sync/pull HTTP/1.1\r\nAuthorization: Bearer jeton-1\r\nContent-Length: 16385\r\n\r\n");
    // The head leaves first and alone. The client then writes its 16 385 bytes, one more than a
    // pull allows, and must still be able to read the 413.
    laisserTourner(50);
    client.ecrire(QByteArray(16385, ' '));
    const auto r = client.lire();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statut, 413);
}

TEST_F(LanSyncServerTest, ALyingLengthOrASlowPeerTimesOutOnTheClock) {
    ClientLan menteur(serveur.port());
    ASSERT_TRUE(menteur.connecter());
    // The request is built with an empty body, then its length is rewritten: 50 bytes are
    // announced and 7 follow, so the server waits for 43 that do not come.
    menteur.ecrire(requeteHttp("POST", "/sync/pull", {}, kEntetesPoste)
                       .replace("Content-Length: 0", "Content-Length: 50") +
                   "{\"a\":1}");
    ClientLan lent(serveur.port());
    ASSERT_TRUE(lent.connecter());
    // Cut in the middle of the request line, so the head is never complete.
    lent.ecrire("GET /sync/sta");
    // Two clients are connected but one request counts: a peer that has not finished its head
    // holds no slot.
    ASSERT_TRUE(attendre([&] { return serveur.serveur->runtime().activeRequests() == 1; }, 5000));
    // The liar's body timer and the slow peer's header timer are set.
    ASSERT_TRUE(attendre(
        [&] {
            // The device key is the enterprise and the device joined by a colon. Both timers have
            // to be set before the clock moves, since one set later would start from the advanced
            // time and expire late.
            return serveur.serveur->runtime().deviceInFlight(QStringLiteral("1:poste-2")) == 1 &&
                   serveur.horloge.enAttente() == 2;
        },
        5000));
    // One millisecond short of the limit, then exactly on it: the 5 000 ms are counted in full.
    serveur.avancer(4999);
    EXPECT_FALSE(menteur.fermee());
    serveur.avancer(1);
    const QString delai = QStringLiteral("Délai de requête dépassé.");
    attendreErreur(menteur.lire(), 408, "TIMEOUT", delai);
    attendreErreur(lent.lire(), 408, "TIMEOUT", delai);
    ASSERT_TRUE(attendre([&] { return serveur.serveur->runtime().activeRequests() == 0; }, 5000));
    // A time-out gives back the device's slot along with the server's.
    EXPECT_EQ(serveur.serveur->runtime().deviceInFlight(QStringLiteral("1:poste-2")), 0);
}

// Forty peers that send their bodies one byte at a time: 32 hold the server's slots, the
// others are refused at once, and once the slow ones time out a fresh client is served.
TEST_F(LanSyncServerTest, SlowPeersHoldAtMostTheServersSlots) {
    // Keeps the clients alive for the whole test; destroying one would close its connection and
    // free its slot.
    std::vector<std::unique_ptr<ClientLan>> lents;
    for (int i = 0; i < 40; ++i) {
        auto client = std::make_unique<ClientLan>(serveur.port());
        ASSERT_TRUE(client->connecter());
        Entetes entetes = kEntetesPoste;
        // A different device for each peer, so the forty weigh on the server's slots and not on
        // the allowance of one device.
        entetes[1].second = "poste-" + QByteArray::number(i);
        client->ecrire(requeteHttp("POST", "/sync/pull", {}, entetes)
                           .replace("Content-Length: 0", "Content-Length: 20") +
                       "{");
        lents.push_back(std::move(client));
        // Waiting after each client makes the admission follow the index: clients 0 to 31 take the
        // slots, and from the 33rd on the count stays at 32.
        ASSERT_TRUE(attendre(
            [&] { return serveur.serveur->runtime().activeRequests() == std::min(i + 1, 32); }, 5000))
            << i;
    }
    for (int i = 32; i < 40; ++i) {
        const auto r = lents[static_cast<size_t>(i)]->lire();
        attendreErreur(r, 429, "RATE_LIMITED", QStringLiteral("Trop de requêtes. Réessayez plus tard."));
    }
    // Each of the 32 is admitted for its device and reading its body.
    ASSERT_TRUE(attendre(
        [&] {
            for (int i = 0; i < 32; ++i) {
                if (serveur.serveur->runtime().deviceInFlight(QStringLiteral("1:poste-%1").arg(i)) != 1)
                    return false;
            }
            return true;
        },
        5000));
    // Gives the listener time to set the last body timers before the clock moves.
    laisserTourner(50);
    // Each peer sends one byte per second, so after five seconds it has sent 6 of the 20 it
    // announced. The 408 comes all the same: the limit runs over the whole body and does not start
    // again with each byte.
    for (int seconde = 0; seconde < 5; ++seconde) {
        for (int i = 0; i < 32; ++i)
            lents[static_cast<size_t>(i)]->ecrire(" ");
        serveur.avancer(1000);
    }
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(lents[static_cast<size_t>(i)]->lire()->statut, 408) << i;
    ASSERT_TRUE(attendre([&] { return serveur.serveur->runtime().activeRequests() == 0; }, 5000));
    // The slots are back in use: a new client is served although 32 requests have just timed out.
    const auto frais = une(requeteHttp("GET", "/sync/status"));
    ASSERT_TRUE(frais);
    EXPECT_EQ(frais->statut, 200);
}

TEST_F(LanSyncServerTest, RateWindowsRefuseWithRetryAfter) {
    LanHttpRuntime& runtime = serveur.serveur->runtime();
    // Fills the window of the address the clients connect from. Each entry leaves at once, so no
    // slot stays taken and the refusal of the next request, the 4 097th, comes from the rate
    // alone. The clock stands still, which keeps them in one window.
    for (int i = 0; i < 4096; ++i) {
        runtime.enter(QStringLiteral("127.0.0.1"));
        runtime.leave();
    }
    attendreErreur(une(requeteHttp("GET", "/sync/status")), 429, "RATE_LIMITED",
                   QStringLiteral("Trop de requêtes. Réessayez plus tard."));
    EXPECT_TRUE(serveur.authentificateur.lesAppels().isEmpty()) << "refused before any handler";

    // One minute later the address window has room again, so the next refusal can come from the
    // device window alone.
    serveur.avancer(60000);
    // 180 entries are admitted for this device; the pull that follows is the 181st.
    for (int i = 0; i < 180; ++i) {
        runtime.enterDevice(QStringLiteral("1:poste-2"));
        runtime.leaveDevice(QStringLiteral("1:poste-2"));
    }
    attendreErreur(une(requeteHttp("POST", "/sync/pull", corpsPull(), kEntetesPoste)), 429, "RATE_LIMITED",
                   QStringLiteral("Trop de requêtes. Réessayez plus tard."));
    const auto autre = une(requeteHttp("GET", "/sync/status"));
    ASSERT_TRUE(autre);
    EXPECT_EQ(autre->statut, 200) << "another device key keeps its window";
}

TEST_F(LanSyncServerTest, PullAndReplySizeLimits) {
    // One change over the limit; the same pull with 10 000 passes below, so the limit itself is
    // allowed.
    serveur.passerelle.changementsAuPull = 10001;
    attendreErreur(une(requeteHttp("POST", "/sync/pull", corpsPull(), kEntetesPoste)), 413,
                   "PAYLOAD_TOO_LARGE", QStringLiteral("Requête trop volumineuse."));
    serveur.passerelle.changementsAuPull = 10000;
    const auto dixMille = une(requeteHttp("POST", "/sync/pull", corpsPull(), kEntetesPoste));
    ASSERT_TRUE(dixMille);
    EXPECT_EQ(dixMille->statut, 200);

    // Few changes but long names: nine of 1 MiB each. The number is far below 10 000, so the size
    // of the reply is what gets refused, under a code of its own.
    serveur.passerelle.changementsAuPull = 9;
    serveur.passerelle.tailleNom = 1024 * 1024;
    const auto trop = une(requeteHttp("POST", "/sync/pull", corpsPull(), kEntetesPoste));
    attendreErreur(trop, 413, "RESPONSE_TOO_LARGE",
                   QStringLiteral("Réponse trop volumineuse. Réduisez le jeu de données."));
    if (trop) {
        EXPECT_LT(trop->corps.size(), 1024) << "never a partial reply";
    }
}

// Work past its limit is answered at once; the device slot and the server slot wait for it.
TEST_F(LanSyncServerTest, TimedOutWorkKeepsItsSlotsUntilItEnds) {
    // The gateway holds the push until liberer() is called, which stands for work that outlasts
    // its time limit.
    serveur.passerelle.retenir = true;
    ClientLan client(serveur.port());
    ASSERT_TRUE(client.connecter());
    client.ecrire(requeteHttp("POST", "/sync/push", corpsPush(1), kEntetesPoste));
    // The push is held and its work timer, the only one left, is set.
    ASSERT_TRUE(
        attendre([&] { return serveur.passerelle.retenue() && serveur.horloge.enAttente() == 1; }, 5000));
    serveur.avancer(20000);
    attendreErreur(client.lire(), 408, "TIMEOUT", QStringLiteral("Délai de requête dépassé."));
    // Gives a slot released too early the time to show, since the two counts below must not have
    // moved after the 408.
    laisserTourner(100);
    EXPECT_EQ(serveur.serveur->runtime().deviceInFlight(QStringLiteral("1:poste-2")), 1);
    EXPECT_EQ(serveur.serveur->runtime().activeRequests(), 1);
    ASSERT_FALSE(serveur.portees.isEmpty());
    EXPECT_TRUE(serveur.portees.last().cancellation->load()) << "the late push is not to be kept";

    // The slots come back when the held push returns, and not when its client was answered.
    serveur.passerelle.liberer();
    ASSERT_TRUE(attendre([&] { return serveur.serveur->runtime().activeRequests() == 0; }, 5000));
    EXPECT_EQ(serveur.serveur->runtime().deviceInFlight(QStringLiteral("1:poste-2")), 0);
}

// A stopped listener takes no request on a connection it kept open.
TEST_F(LanSyncServerTest, StopClosesTheConnectionsItKeptOpen) {
    ClientLan client(serveur.port());
    const auto r = client.requete(requeteHttp("GET", "/sync/status"));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->statut, 200);
    // The connection has to be open at this point, or the closing observed below would prove
    // nothing.
    EXPECT_FALSE(client.fermee());
    serveur.serveur->stop().waitForFinished();
    // The client learns of the closing through its own event loop, so this waits instead of
    // checking once.
    EXPECT_TRUE(attendre([&] { return client.fermee(); }, 5000));
    EXPECT_EQ(serveur.serveur->status(), LanSyncServerStatus::stopped);
}

TEST(LanSyncServerJoin, JoinPathsGoToTheJoinHandler) {
    QStringList vus;
    QMutex verrou;
    // The handler given here receives the exchange itself and must answer it or throw.
    ServeurLanDeTest serveur([&](std::shared_ptr<SyncHttpExchange> ex) {
        {
            // The handler runs for the listener while the test reads the list at the end, hence
            // the lock, which is released before the reply is sent.
            QMutexLocker v(&verrou);
            vus.append(ex->path());
        }
        // A handler refuses by throwing: the listener turns the failure into a reply with its
        // status and code, and respond() is not called.
        if (ex->path() == QLatin1String("/lan/join/refus"))
            throw LanHttpFailure(409, QStringLiteral("CONFLICT"), QStringLiteral("Déjà associé."));
        SyncHttpReply r;
        r.body = nlohmann::ordered_json{{"ok", true}};
        ex->respond(r);
        // The reply has already been given, so there is nothing left to wait for.
        return QtFuture::makeReadyFuture();
    });
    ClientLan client(serveur.port());
    const auto ok = client.requete(requeteHttp("POST", "/lan/join/claim", "{}", {}));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->statut, 200);
    EXPECT_EQ(ok->corps.toStdString(), R"({"ok":true})");
    ClientLan autre(serveur.port());
    const auto refus = autre.requete(requeteHttp("POST", "/lan/join/refus", "{}", {}));
    ASSERT_TRUE(refus);
    EXPECT_EQ(refus->ligne.toStdString(), "HTTP/1.1 409 Error");
    EXPECT_EQ(refus->code(), "CONFLICT");
    QMutexLocker v(&verrou);
    EXPECT_EQ(vus, (QStringList{"/lan/join/claim", "/lan/join/refus"}));
}

// --- The listener's life --------------------------------------------------------------------

struct Ecoute {
    // The thread must still be running when a listener from fabriquer() is released, because the
    // delete is queued to it and waited for. Tests therefore declare Ecoute before anything that
    // holds a listener. The destructor stops the thread before the members go.
    QThread thread;
    HorlogeLanManuelle horloge;
    PasserelleDeTest passerelle;
    AuthentificateurDeTest authentificateur;

    Ecoute() { thread.start(); }
    ~Ecoute() {
        thread.quit();
        thread.wait();
    }
    // Returns a listener that is bound to nothing yet: the address is checked when start() is
    // called.
    std::shared_ptr<LanSyncServer> fabriquer(const QString& adresse) {
        LanSyncServerSetup setup;
        setup.configuration.address = adresse;
        setup.configuration.port = 0;
        setup.tls = CertificatAutoSigne::partage().configurationServeur();
        // Every request gets the same gateway, a member of this struct, so the pointer is shared
        // with a deleter that does nothing.
        setup.sync.gateway = [this](const RequestScope&) {
            return std::shared_ptr<SynchronisationRemoteGateway>(&passerelle,
                                                                 [](SynchronisationRemoteGateway*) {});
        };
        setup.sync.authenticator = &authentificateur;
        setup.sync.entrepriseId = 1;
        setup.sync.etablissementId = 1;
        setup.sync.serverId = QStringLiteral("srv");
        setup.clock = &horloge;
        auto* s = new LanSyncServer(std::move(setup));
        s->moveToThread(&thread);
        // The listener is deleted on the thread it lives on, and the release waits for it. The
        // last reference must be dropped from another thread, since a blocking call from a thread
        // to itself never returns.
        return std::shared_ptr<LanSyncServer>(s, [](LanSyncServer* p) {
            QMetaObject::invokeMethod(
                p, [p] { delete p; }, Qt::BlockingQueuedConnection);
        });
    }
};

// Turns the outcome into text: empty for a success, the message for a ZelvanException. The future
// is copied because waitForFinished() is not const; the copy shares its state.
QString messageDe(const QFuture<void>& f) {
    try {
        QFuture<void>(f).waitForFinished();
        return {};
    } catch (const ZelvanException& e) {
        return e.message();
    }
}

#if defined(Q_OS_LINUX)
// The server's side of a connection sends its acknowledgement at once when it waits for the rest
// of a request, so that a client holding that rest until what it sent is acknowledged never waits
// for the delayed acknowledgement.
TEST(LanSyncServerLife, AnAcceptedSocketAcknowledgesWhatItReadsAtOnce) {
    // A plain Qt server and client are enough, since the test needs nothing more than the
    // descriptor of an accepted socket.
    QTcpServer ecoute;
    ASSERT_TRUE(ecoute.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, ecoute.serverPort());
    ASSERT_TRUE(ecoute.waitForNewConnection(5000));
    // The server stays the owner of this socket, so it is not deleted here.
    QTcpSocket* accepte = ecoute.nextPendingConnection();
    ASSERT_NE(accepte, nullptr);
    const int fd = static_cast<int>(accepte->socketDescriptor());
    const auto immediat = [fd] {
        // Starts at -1 so that a failed read is not taken for either mode.
        int valeur = -1;
        socklen_t taille = sizeof valeur;
        EXPECT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &valeur, &taille), 0);
        return valeur;
    };
    // The system's own mode once the socket has replied: acknowledgements held back.
    const int non = 0;
    // The mode is turned off and checked first, so the 1 read afterwards can come only from the
    // call under test.
    ASSERT_EQ(setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &non, sizeof non), 0);
    ASSERT_EQ(immediat(), 0);
    accuserReceptionSansDelai(accepte->socketDescriptor());
    EXPECT_EQ(immediat(), 1);
    accuserReceptionSansDelai(-1); // a closed socket: nothing to do
}
#endif

TEST(LanSyncServerLife, OnlyAnExplicitAddressIsBound) {
    Ecoute ecoute;
    struct Cas {
        const char* adresse;
        QString message;
    };
    // The two wildcard addresses, IPv4 and IPv6, share one message; text that is no address has
    // another. A refused start leaves the listener in error, without a port.
    for (const Cas& c :
         {Cas{"0.0.0.0", LanSyncServer::messageWildcard()}, Cas{"::", LanSyncServer::messageWildcard()},
          Cas{"pas-une-adresse", LanSyncServer::messageInvalidAddress()}}) {
        auto s = ecoute.fabriquer(QString::fromLatin1(c.adresse));
        EXPECT_EQ(messageDe(s->start()), c.message) << c.adresse;
        EXPECT_EQ(s->status(), LanSyncServerStatus::error);
        EXPECT_FALSE(s->boundPort().has_value());
    }
    auto s = ecoute.fabriquer(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(messageDe(s->start()), QString());
    EXPECT_EQ(s->status(), LanSyncServerStatus::active);
    EXPECT_EQ(s->boundAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    // Starting twice fails without disturbing the first start: the listener stays active.
    EXPECT_EQ(messageDe(s->start()), LanSyncServer::messageAlreadyStarted());
    EXPECT_EQ(s->status(), LanSyncServerStatus::active);
    s->stop().waitForFinished();
    EXPECT_EQ(s->status(), LanSyncServerStatus::stopped);
    EXPECT_FALSE(s->boundPort().has_value());
    EXPECT_EQ(messageDe(s->stop()), QString()) << "stopping a stopped listener returns at once";
}

TEST(LanSyncServerLife, ReconcileIsSerialAndRebindsOnANewAddress) {
    Ecoute ecoute;
    LanSyncServerBindingLifecycle cycle;
    int fabriques = 0;
    int arretsDecouverte = 0;
    // Makes a factory for an address and counts how often it is called, which tells a new listener
    // from one that was kept. The address is captured by copy because the parameter is gone by the
    // time the factory runs.
    const auto fabrique = [&](const QString& adresse) {
        return [&, adresse] {
            ++fabriques;
            return ecoute.fabriquer(adresse);
        };
    };
    // Two at once: the second sees the listener of the first.
    auto premier = cycle.reconcile(
        QStringLiteral("127.0.0.1"), [&] { ++arretsDecouverte; }, fabrique(QStringLiteral("127.0.0.1")));
    auto second = cycle.reconcile(
        QStringLiteral("127.0.0.1"), [&] { ++arretsDecouverte; }, fabrique(QStringLiteral("127.0.0.1")));
    const std::shared_ptr<LanSyncServer> a = premier.result();
    EXPECT_EQ(second.result(), a);
    EXPECT_EQ(fabriques, 1);
    // No listener was replaced so far, so the discovery has not been stopped; the count reaches 1
    // with the change of address below.
    EXPECT_EQ(arretsDecouverte, 0);

    // A request in progress when the address changes is answered before the old listener goes.
    ecoute.passerelle.retenir = true;
    ClientLan client(*a->boundPort());
    ASSERT_TRUE(client.connecter());
    client.ecrire(requeteHttp("POST", "/sync/push", corpsPush(1), kEntetesPoste));
    ASSERT_TRUE(attendre([&] { return ecoute.passerelle.retenue(); }, 5000));
    auto troisieme = cycle.reconcile(
        QStringLiteral("127.0.0.2"), [&] { ++arretsDecouverte; }, fabrique(QStringLiteral("127.0.0.2")));
    // Time enough for a rebind that did not wait to finish and be caught.
    laisserTourner(200);
    EXPECT_FALSE(troisieme.isFinished()) << "the rebind waits for the request to drain";
    EXPECT_EQ(a->status(), LanSyncServerStatus::stopping);
    ecoute.passerelle.liberer();
    const auto reponse = client.lire();
    ASSERT_TRUE(reponse);
    EXPECT_EQ(reponse->statut, 200);
    // The replacement ends once the held push has been answered. The test still holds the old
    // listener, which is why its status can be read after it was replaced.
    const std::shared_ptr<LanSyncServer> b = troisieme.result();
    EXPECT_NE(b, a);
    EXPECT_EQ(a->status(), LanSyncServerStatus::stopped);
    EXPECT_EQ(b->boundAddress(), QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_EQ(arretsDecouverte, 1);
    EXPECT_EQ(fabriques, 2);

    // A failed start leaves the chain going.
    auto rate = cycle.reconcile(QStringLiteral("0.0.0.0"), {}, fabrique(QStringLiteral("0.0.0.0")));
    EXPECT_EQ(messageDe(QFuture<void>(rate)), LanSyncServer::messageWildcard());
    // Disposing after the failed start must still complete, and it leaves the cycle without a
    // listener.
    cycle.dispose().waitForFinished();
    EXPECT_EQ(cycle.server(), nullptr);
}

} // namespace
