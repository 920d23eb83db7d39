// The pinned synchronisation client's push: 200 pushes of 50 events through
// HttpSynchronisationRemoteGateway (credential read, pin, headers, per-step timers, envelope
// check, reply read) to a scripted HTTPS server on 127.0.0.1, against the same request bytes
// written over a bare QSslSocket to the same server, which trusts the certificate through its
// authority list and checks nothing of the reply but its length; the two measured in turns.
#include "banc.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/serveur_lan_scripte.h"
#include "platform/secret_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimeZone>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace zelvan;
using namespace std::chrono_literals;

namespace {

// Prepares one batch of events, a server that gives the same full acknowledgement to every
// request, and a stored pairing, then times complete runs of pushes over two clients. The gateway
// receives the batch and the pairing store; the bare socket receives a request text assembled in
// advance. Each run opens its own connection and yields a duration or an error text. The benchmark
// collects the durations in two global vectors, and the main function prints their medians and
// ratio.
constexpr int kPushes = 200;
constexpr int kEvenements = 50;
const QString kServerId = QStringLiteral("srv-banc");

struct BancClientLan {
    test::ServeurLanScripte serveur;
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    // Built from the two members above it, which therefore have to stay declared first.
    LanClientPairingStore store{secrets, revision};
    SyncPushBatch lot;
    QByteArray requeteBrute;

    BancClientLan() {
        QByteArray accepte = "\"accepted\":[";
        // The device and the ids 3 and 7 appear again in the pairing and in the headers of the raw
        // request; change them together.
        lot.context = {QString(), QStringLiteral("sha256:banc"), 3, 7, std::nullopt};
        for (int i = 0; i < kEvenements; ++i) {
            SyncOutboxEvent e;
            e.eventId = QStringLiteral("evt-%1").arg(i, 4, 10, QLatin1Char('0'));
            e.entityType = QStringLiteral("produit");
            e.entityId = QStringLiteral("p%1").arg(i);
            e.payload = QStringLiteral("{\"nom\":\"Produit %1\",\"prixVente\":1500,\"stock\":12}").arg(i);
            e.createdAtUtc = e.updatedAtUtc = QStringLiteral("2026-12-17T09:00:00.000000Z");
            lot.events.append(e);
            // The reply grows along with the batch, so each event sent has its acknowledgement.
            // The comma goes before every entry but the first.
            accepte += (i ? "," : "") + QByteArray("{\"eventId\":\"") + e.eventId.toUtf8() +
                       "\",\"serverVersion\":1}";
        }
        accepte += "],\"rejected\":[],\"conflicts\":[]";
        const QByteArray reponse = test::enveloppeSync(kServerId.toUtf8(), accepte);
        // The reply is captured by value because the local variable is gone by the time the
        // requests arrive.
        serveur.repondre([reponse](const test::RequeteRecue&) { return test::Scenario{200, reponse}; });

        LanClientPairing pairing;
        pairing.serverId = kServerId;
        pairing.endpoint = serveur.endpoint();
        pairing.certificateFingerprint = QString::fromLatin1(test::CertificatLan::principal().empreinte);
        pairing.credentialReference = LanClientPairingStore::credentialReference(QStringLiteral("banc"));
        pairing.deviceId = lot.context.deviceId;
        pairing.entrepriseId = 3;
        pairing.establishmentIds = {7};
        pairing.pairedAtUtc = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
        store.save(pairing, QStringLiteral("banc.credential"));

        // Serialised once, outside the timing, so the bare side writes ready bytes. Content-Length
        // below takes the size of this byte array, not a count of characters.
        const QByteArray corps = QByteArray::fromStdString(lot.toJson().dump());
        requeteBrute = "POST /sync/push HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(serveur.port()) +
                       "\r\nauthorization: Bearer banc.credential\r\nx-zelvan-device-id: sha256:banc\r\n"
                       "x-zelvan-entreprise-id: 3\r\nx-zelvan-etablissement-id: 7\r\n"
                       "content-type: application/json; charset=utf-8\r\nconnection: keep-alive\r\n"
                       "Content-Length: " +
                       QByteArray::number(corps.size()) + "\r\n\r\n" + corps;
    }
};

BancClientLan& banc() {
    static BancClientLan instance;
    return instance;
}

// Gives microseconds, or nothing when the action fails, so a failed run cannot enter the medians.
template <typename Action> std::optional<double> chronometreClient(Action&& action) {
    const auto debut = std::chrono::steady_clock::now();
    if (!action())
        return std::nullopt;
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - debut).count();
}

// 200 pushes through a new pinned gateway (its connection and handshake included).
bool pushesEpingles(BancClientLan& b, std::string& erreur) {
    HttpSynchronisationRemoteGateway gateway(b.serveur.endpoint(),
                                             QString::fromLatin1(test::CertificatLan::principal().empreinte),
                                             kServerId, b.store);
    // Sums the acknowledgements over the whole run: 200 pushes of 50 events must give 10 000,
    // otherwise the run counts as failed.
    qsizetype acceptes = 0;
    try {
        for (int i = 0; i < kPushes; ++i)
            acceptes += gateway.push(b.lot).result().accepted.size();
    } catch (const std::exception& e) {
        erreur = e.what();
        return false;
    }
    gateway.close();
    if (acceptes != kPushes * kEvenements) {
        erreur = "missing acknowledgements";
        return false;
    }
    return true;
}

// One reply read to its announced length.
bool lireReponse(QSslSocket& socket, QEventLoop& boucle) {
    // The buffer lives for one reply, so any bytes beyond it would be lost. This works because the
    // caller writes the next request only after this reply is complete.
    QByteArray tampon;
    for (;;) {
        const qsizetype fin = tampon.indexOf("\r\n\r\n");
        if (fin >= 0) {
            const qsizetype debut = tampon.indexOf("Content-Length: ");
            // 16 is the length of "Content-Length: ". With the header at offset 30 and a value of
            // 42, the line ends at 48, so 48 - 30 - 16 = 2 characters are read from offset 46.
            const qint64 longueur =
                tampon.mid(debut + 16, tampon.indexOf("\r\n", debut) - debut - 16).toLongLong();
            // The four bytes are the blank line that closes the headers: with fin = 120 and a body
            // of 3 000, the reply is complete at 3 124 bytes.
            if (tampon.size() >= fin + 4 + longueur)
                return tampon.startsWith("HTTP/1.1 200");
        }
        // A closed connection is a failure only once nothing is left to read; bytes that arrived
        // before the close are still taken.
        if (socket.bytesAvailable() == 0 && socket.state() != QAbstractSocket::ConnectedState)
            return false;
        // Waits only when nothing is pending, since readyRead announces new data and would not
        // come again for bytes already received.
        if (socket.bytesAvailable() == 0)
            boucle.exec();
        tampon += socket.readAll();
    }
}

// The same 200 request texts over a new bare TLS socket (its handshake included).
bool pushesNus(BancClientLan& b, std::string& erreur) {
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The server's own certificate becomes the only authority, so the usual verification of the
    // handshake can succeed without being turned off.
    configuration.setCaCertificates({test::CertificatLan::principal().certificat});
    socket.setSslConfiguration(configuration);
    QEventLoop boucle;
    // Disconnection and errors end the wait as well as data and the finished handshake; otherwise
    // a failed connection would leave the loop running. The code after each wait checks the socket
    // to learn what happened.
    QObject::connect(&socket, &QSslSocket::readyRead, &boucle, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::encrypted, &boucle, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::disconnected, &boucle, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::errorOccurred, &boucle, &QEventLoop::quit);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), b.serveur.port());
    if (!socket.isEncrypted())
        boucle.exec();
    if (!socket.isEncrypted()) {
        erreur = "no TLS connection";
        return false;
    }
    for (int i = 0; i < kPushes; ++i) {
        // The write only queues the text; it is sent while lireReponse runs the event loop.
        socket.write(b.requeteBrute);
        if (!lireReponse(socket, boucle)) {
            erreur = "no reply";
            return false;
        }
    }
    return true;
}

std::vector<double> g_clientEpingle, g_clientNu;

// Both sides in each iteration, in turns (gateway first, then bare first): a busy moment of
// the machine weighs on both alike instead of on whichever benchmark ran at the time.
void BM_PushesEpinglesEtNusEnAlternance(benchmark::State& state) {
    BancClientLan& b = banc();
    bool epingleDabord = true;
    for (auto _ : state) {
        std::string erreur;
        std::optional<double> e;
        std::optional<double> n;
        if (epingleDabord) {
            e = chronometreClient([&] { return pushesEpingles(b, erreur); });
            // The second side runs only if the first succeeded, so erreur keeps the text of the
            // failure that stopped the iteration.
            n = e ? chronometreClient([&] { return pushesNus(b, erreur); }) : std::nullopt;
        } else {
            n = chronometreClient([&] { return pushesNus(b, erreur); });
            e = n ? chronometreClient([&] { return pushesEpingles(b, erreur); }) : std::nullopt;
        }
        if (!e || !n) {
            state.SkipWithError(erreur.c_str());
            return;
        }
        // Both values are stored together, after both runs succeeded, so the two vectors keep the
        // same length.
        g_clientEpingle.push_back(*e);
        g_clientNu.push_back(*n);
        epingleDabord = !epingleDabord;
    }
}

// Takes a copy because sorting reorders it. For an even count it returns the upper of the two
// middle values: the fifth smallest of eight. An empty vector gives 0.
double medianeClient(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// An even number of iterations lets each side go first four times.
BENCHMARK(BM_PushesEpinglesEtNusEnAlternance)->Unit(benchmark::kMillisecond)->Iterations(8);

ZELVAN_BANC_PRINCIPAL(lan_client_bench) {
    // Created before the benchmarks run, because the fixture with its server is built on first use
    // and the sockets need the event system.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double e = medianeClient(g_clientEpingle);
    const double n = medianeClient(g_clientNu);
    std::printf("%d pushes through the pinned gateway: %.1f us; over a bare TLS socket: %.1f us (medians)\n",
                kPushes, e, n);
    // The test avoids a division by zero when no iteration succeeded; the ratio is then printed as
    // 0.
    std::printf("ratio pinned_gateway_push_vs_bare_tls %.3f goal 1.5\n", n > 0 ? e / n : 0.0);
    std::fflush(stdout);
    return 0;
}
