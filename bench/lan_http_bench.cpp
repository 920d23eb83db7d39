// The principal device's listener at work: 200 pushes of 50 events over one TLS connection on
// 127.0.0.1, each read, bounded, parsed off the server's thread, authorised, validated and
// accepted by the server logic over an in-memory store, against the same request bytes written
// over a bare QSslSocket to a bare QSslServer that reads them and echoes a fixed reply of the
// same size, the two measured in turns.
#include "banc.h"
#include "lan/lan_sync_server.h"
#include "support/certificat_auto_signe.h"
#include "sync/synchronisation_remote_gateway.h"
#include "sync_server/in_memory_synchronisation_server_store.h"
#include "sync_server/memory_synchronisation_remote_gateway.h"
#include "sync_server/sync_token_grants.h"

#include <QCoreApplication>
#include <QFuture>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace zelvan;
using zelvan::test::CertificatAutoSigne;

namespace {

constexpr int kPushes = 200;
constexpr int kEvents = 50;

class ToutAutorise final : public LanDeviceAuthenticator {
public:
    QFuture<void> authorise(const QString&, const QString&, qint64, qint64) override {
        return QtFuture::makeReadyFuture();
    }
};

// Pushes from one device are held to 180 a minute: the run spreads them over ten tills, as a shop
// would.
constexpr int kPostes = 10;

// Push `serie` of the run: fifty product creates of its own, named with fixed widths so that
// every reply has the same length.
std::string idDe(int serie, int i) {
    char texte[32];
    std::snprintf(texte, sizeof texte, "p-%05d-%02d", serie, i);
    return texte;
}

QByteArray requetePush(int serie) {
    const int poste = serie % kPostes;
    const std::string deviceId = "poste-" + std::to_string(poste);
    nlohmann::ordered_json corps = nlohmann::ordered_json::object();
    corps["schema"] = "ZELVAN_SYNC_BATCH";
    corps["version"] = 1;
    corps["deviceId"] = deviceId;
    corps["entrepriseId"] = 1;
    corps["etablissementId"] = 1;
    corps["events"] = nlohmann::ordered_json::array();
    for (int i = 0; i < kEvents; ++i) {
        const std::string id = idDe(serie, i);
        corps["events"].push_back(nlohmann::ordered_json::parse(
            R"({"eventId": "evt-)" + id + R"(", "entityType": "product", "entityId": ")" + id +
            R"(", "operation": "create", "localVersion": 1, "scope": "establishment", "expectedServerVersion": null,
            "payload": {"syncId": ")" +
            id +
            R"(", "nom": "Savon", "prixVente": 1500, "stock": 12.5, "actif": 1, "entrepriseId": 1},
            "createdAtUtc": "2026-03-05T09:00:00.000Z"})"));
    }
    const QByteArray texte = QByteArray::fromStdString(corps.dump());
    return "POST /sync/push HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer jeton-banc\r\n"
           "X-Zelvan-Device-Id: " +
           QByteArray::fromStdString(deviceId) +
           "\r\nX-Zelvan-Entreprise-Id: 1\r\nX-Zelvan-Etablissement-Id: 1\r\n"
           "Content-Length: " +
           QByteArray::number(texte.size()) + "\r\n\r\n" + texte;
}

// Every push of the run, each with its own events: the store accepts each one anew.
QList<QByteArray> lesRequetes(int pushes) {
    QList<QByteArray> requetes;
    for (int serie = 0; serie < pushes; ++serie)
        requetes.append(requetePush(serie));
    return requetes;
}

// Reads replies by their Content-Length off one kept-alive connection.
class Client {
public:
    explicit Client(quint16 port) {
        m_socket.setSslConfiguration(CertificatAutoSigne::partage().configurationClient());
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        m_socket.waitForEncrypted(10000);
    }
    // The status of the reply.
    int echanger(const QByteArray& requete) {
        m_socket.write(requete);
        QByteArray tampon;
        qsizetype fin = -1;
        qsizetype attendu = -1;
        while (attendu < 0 || tampon.size() < attendu) {
            if (!m_socket.waitForReadyRead(10000))
                return -1;
            tampon += m_socket.readAll();
            if (fin < 0 && (fin = tampon.indexOf("\r\n\r\n")) >= 0) {
                const qsizetype cl = tampon.indexOf("Content-Length: ");
                attendu = fin + 4 + tampon.mid(cl + 16, tampon.indexOf("\r\n", cl) - cl - 16).toLongLong();
            }
        }
        dernier = tampon.mid(fin + 4);
        return tampon.mid(9, 3).toInt();
    }
    QSslSocket m_socket;
    QByteArray dernier; // the body of the last reply
};

// The listener over the server logic and an in-memory store, on its own thread.
struct Listener {
    QThread thread;
    InMemorySynchronisationServerStore store;
    SyncTokenGrants grants;
    MemorySynchronisationRemoteGateway passerelle{store, grants};
    ToutAutorise autorise;
    LanSyncServer* serveur = nullptr;
    Listener() {
        passerelle.registerToken(QStringLiteral("jeton-banc"), {1}, 1, {}, 1, true);
        thread.start();
        LanSyncServerSetup setup;
        setup.configuration.address = QStringLiteral("127.0.0.1");
        setup.configuration.port = 0;
        setup.tls = CertificatAutoSigne::partage().configurationServeur();
        setup.sync.gateway = [this](const RequestScope&) {
            return std::shared_ptr<SynchronisationRemoteGateway>(&passerelle,
                                                                 [](SynchronisationRemoteGateway*) {});
        };
        setup.sync.authenticator = &autorise;
        setup.sync.entrepriseId = 1;
        setup.sync.etablissementId = 1;
        setup.sync.serverId = QStringLiteral("srv-banc");
        serveur = new LanSyncServer(std::move(setup));
        serveur->moveToThread(&thread);
        serveur->start().waitForFinished();
    }
    ~Listener() {
        serveur->dispose().waitForFinished();
        QMetaObject::invokeMethod(
            serveur, [s = serveur] { delete s; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// A bare TLS server on its own thread: reads each request to the end of its body and writes a
// fixed reply.
class Echo : public QObject {
public:
    explicit Echo(QByteArray reponse) : m_reponse(std::move(reponse)) {}
    void demarrer() {
        m_serveur = new QSslServer(this);
        m_serveur->setSslConfiguration(CertificatAutoSigne::partage().configurationServeur());
        connect(m_serveur, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (m_serveur->hasPendingConnections()) {
                QTcpSocket* s = m_serveur->nextPendingConnection();
                auto tampon = std::make_shared<QByteArray>();
                connect(s, &QIODevice::readyRead, s, [this, s, tampon] {
                    *tampon += s->readAll();
                    const qsizetype fin = tampon->indexOf("\r\n\r\n");
                    if (fin < 0)
                        return;
                    const qsizetype cl = tampon->indexOf("Content-Length: ");
                    const qsizetype n =
                        tampon->mid(cl + 16, tampon->indexOf("\r\n", cl) - cl - 16).toLongLong();
                    if (tampon->size() < fin + 4 + n)
                        return;
                    tampon->remove(0, fin + 4 + n);
                    s->write(m_reponse);
                });
            }
        });
        m_serveur->listen(QHostAddress::LocalHost, 0);
        port = m_serveur->serverPort();
    }
    std::atomic<quint16> port{0};

private:
    QByteArray m_reponse;
    QSslServer* m_serveur = nullptr;
};

// Pushes `premier` to `premier` + 199 on one connection, in microseconds; empty when one is not
// answered 200.
std::optional<double> deuxCentsPushes(Client& client, const QList<QByteArray>& requetes, int premier) {
    const auto debut = std::chrono::steady_clock::now();
    for (int i = premier; i < premier + kPushes; ++i) {
        if (client.echanger(requetes[i]) != 200)
            return std::nullopt;
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - debut).count();
}

constexpr int kTours = 7;

std::vector<double> g_httpEcoute, g_httpNu;

// The listener and the bare echo side by side, measured in turns within each iteration
// (listener first, then echo first): a busy moment of the machine weighs on both alike
// instead of on whichever benchmark ran at the time.
void BM_PushesListenerAndBareTlsInTurns(benchmark::State& state) {
    Listener listener;
    Client client(*listener.serveur->boundPort());

    // A reply of the listener's length to each push (every event accepted at version 1), so that
    // both sides move the same bytes.
    SyncPushResult r;
    for (int i = 0; i < kEvents; ++i)
        r.accepted.append(SyncEventAck{QString::fromStdString("evt-" + idDe(0, i)), 1, std::nullopt});
    const QByteArray corps =
        QByteArray::fromStdString(SyncResponseEnvelope::wrap(QStringLiteral("srv-banc"), r.toJson()).dump());
    const QByteArray reponse =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
        QByteArray::number(corps.size()) + "\r\n\r\n" + corps;
    QThread thread;
    thread.start();
    auto* echo = new Echo(reponse);
    echo->moveToThread(&thread);
    QMetaObject::invokeMethod(
        echo, [echo] { echo->demarrer(); }, Qt::BlockingQueuedConnection);
    {
        Client nu(echo->port.load());
        const QList<QByteArray> requetes = lesRequetes(kTours * kPushes);
        bool ecouteDabord = true;
        int tour = 0;
        for (auto _ : state) {
            const int premier = tour++ * kPushes;
            std::optional<double> e;
            std::optional<double> n;
            if (ecouteDabord) {
                e = deuxCentsPushes(client, requetes, premier);
                n = deuxCentsPushes(nu, requetes, premier);
            } else {
                n = deuxCentsPushes(nu, requetes, premier);
                e = deuxCentsPushes(client, requetes, premier);
            }
            if (!e || !n) {
                state.SkipWithError(!e ? "push refused" : "echo failed");
                break;
            }
            // The store took every event of the last push.
            const SyncPushResult reponse =
                SyncPushResult::fromJson(nlohmann::ordered_json::parse(client.dernier.toStdString()));
            if (reponse.accepted.size() != kEvents || client.dernier.size() != corps.size()) {
                state.SkipWithError("the store did not accept every event");
                break;
            }
            g_httpEcoute.push_back(*e);
            g_httpNu.push_back(*n);
            ecouteDabord = !ecouteDabord;
        }
    }
    QMetaObject::invokeMethod(
        echo, [echo] { delete echo; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}
// Seven rounds: 1 400 pushes over ten device keys stay under each key's 180 a minute.
BENCHMARK(BM_PushesListenerAndBareTlsInTurns)->Unit(benchmark::kMillisecond)->Iterations(kTours);

double medianeHttp(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

ZELVAN_BANC_PRINCIPAL(lan_http_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double e = medianeHttp(g_httpEcoute);
    const double n = medianeHttp(g_httpNu);
    std::printf("%d pushes through the listener: %.1f us; over bare TLS: %.1f us (medians)\n", kPushes, e, n);
    std::printf("ratio lan_request_vs_bare_tls %.3f goal 2\n", n > 0 ? e / n : 0.0);
    std::fflush(stdout);
    return 0;
}
