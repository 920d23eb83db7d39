// 100 prints of a 2 KB ticket through the print engine to a network printer on 127.0.0.1,
// against 100 bare socket connections that write the same bytes and close, to the same
// listener in the same run: what the engine costs over the raw socket.
#include "app/application_services.h"
#include "banc.h"
#include "banc_donnees.h"
#include "printing/imprimante_service.h"
#include "printing/services_impression.h"
#include "releve_ratios.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

using namespace zelvan;

namespace {

constexpr int kImpressions = 100;

// The printer: takes every connection, reads what comes and forgets it.
class ImprimanteLoopback {
public:
    ImprimanteLoopback() {
        m_serveur.listen(QHostAddress::LocalHost);
        QObject::connect(&m_serveur, &QTcpServer::newConnection, &m_serveur, [this] {
            while (QTcpSocket* client = m_serveur.nextPendingConnection()) {
                QObject::connect(client, &QTcpSocket::readyRead, client,
                                 [this, client] { m_octets += client->readAll().size(); });
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_serveur.serverPort(); }
    qint64 octets() const { return m_octets; }

private:
    QTcpServer m_serveur;
    qint64 m_octets = 0;
};

struct BancPrinting {
    mesure::BancDonnees donnees{mesure::Volumes{}};
    ImprimanteLoopback imprimante;
    QByteArray ticket;
    ImprimanteConfiguree configuration;

    BancPrinting() {
        donnees.connecter({QStringLiteral("impression.utiliser")});
        for (int i = 0; i < 2048; ++i) {
            ticket.append(static_cast<char>(0x20 + i % 90));
        }
        configuration.id = QStringLiteral("printer-bench");
        configuration.nom = QStringLiteral("Caisse");
        configuration.typeConnexion = TypeConnexionImprimante::reseau;
        configuration.adresseIp = QStringLiteral("127.0.0.1");
        configuration.port = imprimante.port();
    }
};

BancPrinting& bancPrinting() {
    static BancPrinting instance;
    return instance;
}

void BM_PrintEngine(benchmark::State& state) {
    BancPrinting& b = bancPrinting();
    ImprimanteService& moteur = b.donnees.services().impression().imprimantes();
    for (auto _ : state) {
        int reussies = 0;
        for (int i = 0; i < kImpressions; ++i) {
            QEventLoop boucle;
            moteur.imprimerTicket(b.ticket, b.configuration, QStringLiteral("impression.utiliser"),
                                  [&](const ResultatImpression& r) {
                                      reussies += r.reussi() ? 1 : 0;
                                      boucle.quit();
                                  });
            boucle.exec();
        }
        if (reussies != kImpressions) {
            state.SkipWithError("a print failed");
            return;
        }
    }
}

void BM_RawSocket(benchmark::State& state) {
    BancPrinting& b = bancPrinting();
    for (auto _ : state) {
        for (int i = 0; i < kImpressions; ++i) {
            QEventLoop boucle;
            QTcpSocket socket;
            qint64 ecrits = 0;
            QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write(b.ticket); });
            QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, [&](qint64 n) {
                ecrits += n;
                if (ecrits >= b.ticket.size()) {
                    socket.disconnectFromHost();
                }
            });
            QObject::connect(&socket, &QTcpSocket::disconnected, &boucle, &QEventLoop::quit);
            QObject::connect(&socket, &QTcpSocket::errorOccurred, &boucle, &QEventLoop::quit);
            socket.connectToHost(QHostAddress::LocalHost, b.imprimante.port());
            boucle.exec();
        }
    }
}

} // namespace

BENCHMARK(BM_PrintEngine)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_RawSocket)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(printing_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    releve.ratio("print_engine_vs_raw_socket", "BM_PrintEngine", "BM_RawSocket", "2");
    return 0;
}
