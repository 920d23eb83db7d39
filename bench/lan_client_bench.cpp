// The pinned synchronisation client's push: 200 pushes of 50 events through
// HttpSynchronisationRemoteGateway (credential read, pin, headers, per-step timers, envelope
// check, reply read) to a scripted HTTPS server on 127.0.0.1, against the same request bytes
// written over a bare QSslSocket to the same server, which trusts the certificate through its
// authority list and checks nothing of the reply but its length.
#include "banc.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/serveur_lan_scripte.h"
#include "platform/secret_store.h"
#include "releve_ratios.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimeZone>
#include <benchmark/benchmark.h>

using namespace zelvan;
using namespace std::chrono_literals;

namespace {

constexpr int kPushes = 200;
constexpr int kEvenements = 50;
const QString kServerId = QStringLiteral("srv-banc");

struct BancClientLan {
    test::ServeurLanScripte serveur;
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    LanClientPairingStore store{secrets, revision};
    SyncPushBatch lot;
    QByteArray requeteBrute;

    BancClientLan() {
        QByteArray accepte = "\"accepted\":[";
        lot.context = {QString(), QStringLiteral("sha256:banc"), 3, 7, std::nullopt};
        for (int i = 0; i < kEvenements; ++i) {
            SyncOutboxEvent e;
            e.eventId = QStringLiteral("evt-%1").arg(i, 4, 10, QLatin1Char('0'));
            e.entityType = QStringLiteral("produit");
            e.entityId = QStringLiteral("p%1").arg(i);
            e.payload = QStringLiteral("{\"nom\":\"Produit %1\",\"prixVente\":1500,\"stock\":12}").arg(i);
            e.createdAtUtc = e.updatedAtUtc = QStringLiteral("2026-12-17T09:00:00.000000Z");
            lot.events.append(e);
            accepte += (i ? "," : "") + QByteArray("{\"eventId\":\"") + e.eventId.toUtf8() +
                       "\",\"serverVersion\":1}";
        }
        accepte += "],\"rejected\":[],\"conflicts\":[]";
        const QByteArray reponse = test::enveloppeSync(kServerId.toUtf8(), accepte);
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

void BM_PushPasserelleEpinglee(benchmark::State& state) {
    BancClientLan& b = banc();
    for (auto _ : state) {
        HttpSynchronisationRemoteGateway gateway(
            b.serveur.endpoint(), QString::fromLatin1(test::CertificatLan::principal().empreinte), kServerId,
            b.store);
        qsizetype acceptes = 0;
        try {
            for (int i = 0; i < kPushes; ++i)
                acceptes += gateway.push(b.lot).result().accepted.size();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        if (acceptes != kPushes * kEvenements) {
            state.SkipWithError("missing acknowledgements");
            return;
        }
        gateway.close();
    }
}

// One reply read to its announced length.
bool lireReponse(QSslSocket& socket, QEventLoop& boucle) {
    QByteArray tampon;
    for (;;) {
        const qsizetype fin = tampon.indexOf("\r\n\r\n");
        if (fin >= 0) {
            const qsizetype debut = tampon.indexOf("Content-Length: ");
            const qint64 longueur =
                tampon.mid(debut + 16, tampon.indexOf("\r\n", debut) - debut - 16).toLongLong();
            if (tampon.size() >= fin + 4 + longueur)
                return tampon.startsWith("HTTP/1.1 200");
        }
        if (socket.bytesAvailable() == 0 && socket.state() != QAbstractSocket::ConnectedState)
            return false;
        if (socket.bytesAvailable() == 0)
            boucle.exec();
        tampon += socket.readAll();
    }
}

void BM_PushTlsNu(benchmark::State& state) {
    BancClientLan& b = banc();
    for (auto _ : state) {
        QSslSocket socket;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({test::CertificatLan::principal().certificat});
        socket.setSslConfiguration(configuration);
        QEventLoop boucle;
        QObject::connect(&socket, &QSslSocket::readyRead, &boucle, &QEventLoop::quit);
        QObject::connect(&socket, &QSslSocket::encrypted, &boucle, &QEventLoop::quit);
        QObject::connect(&socket, &QSslSocket::disconnected, &boucle, &QEventLoop::quit);
        QObject::connect(&socket, &QSslSocket::errorOccurred, &boucle, &QEventLoop::quit);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), b.serveur.port());
        if (!socket.isEncrypted())
            boucle.exec();
        if (!socket.isEncrypted()) {
            state.SkipWithError("no TLS connection");
            return;
        }
        for (int i = 0; i < kPushes; ++i) {
            socket.write(b.requeteBrute);
            if (!lireReponse(socket, boucle)) {
                state.SkipWithError("no reply");
                return;
            }
        }
    }
}

} // namespace

BENCHMARK(BM_PushPasserelleEpinglee)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
BENCHMARK(BM_PushTlsNu)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(lan_client_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    releve.ratio("pinned_gateway_push_vs_bare_tls", "BM_PushPasserelleEpinglee", "BM_PushTlsNu", "1.5");
    return 0;
}
