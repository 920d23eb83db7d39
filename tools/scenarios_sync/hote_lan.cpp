/*
 * Hosts a principal device's LAN server on a test folder, and acts on its pairings from other
 * processes. The host reads the enterprise and establishments from the shop database, prepares the
 * identity in the server database, starts the listener, gives out its port and join code, then
 * runs the event loop until a signal stops it. The other commands reopen the same server database
 * and identity, run one security operation on its worker and exit. Making a new request also needs
 * the port file that the host wrote.
 */
#include "scenarios_sync/hote_lan.h"

#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/horloge.h"
#include "core/secure_random.h"
#include "core/zelvan_exception.h"
#include "lan/lan_context_catalog_service.h"
#include "lan/lan_join_http_handler.h"
#include "lan/lan_join_qr_service.h"
#include "lan/lan_security_device_authenticator.h"
#include "lan/lan_security_service.h"
#include "lan/lan_sync_server.h"
#include "lan/nsd_lan_discovery_service.h"
#include "platform/in_process_lan_discovery_backend.h"
#include "platform/secret_store.h"
#include "scenarios_sync/client_lan.h"
#include "sync_server/scoped_persistent_gateway.h"
#include "sync_server/services_serveur_sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <QTimer>
#include <csignal>

namespace zelvan::scenarios {

namespace hote {

// Set by the signal handler and read by the host's timer; volatile sig_atomic_t is the type the
// language allows a handler to write.
volatile std::sig_atomic_t arretDemande = 0;

// Only raises the flag, because Qt calls such as quit() are not allowed inside a signal handler.
// The timer does the actual stop.
void surSignal(int) {
    arretDemande = 1;
}

} // namespace hote

// The host writes this file and demande() reads it, so both take the path from here. The "lan"
// folder must exist when the host writes, since QSaveFile creates no directory.
QString fichierPort(const QString& dossier) {
    return QDir(dossier).filePath(QStringLiteral("lan/hote-port"));
}

// Blocks in the application's event loop until SIGINT or SIGTERM, so a QCoreApplication must
// exist. An empty `fichierCode` or `fichierRegistre` skips that output, and `approbationManuelle`
// leaves requests pending for approuver().
int hotePreparer(const QString& dossier, const QString& fichierCode, const QString& fichierRegistre,
                 bool approbationManuelle) {
    QTextStream sortie(stdout);
    QTextStream erreurs(stderr);
    const QString appareil = QStringLiteral("appareil-principal");
    try {
        std::unique_ptr<SecretStore> secrets = secretsDeTest(dossier);
        DatabaseWorker boutiqueWorker;
        DatabaseHelper boutique(boutiqueWorker, DatabaseLocation{dossier, dossier, std::optional<QString>{}});
        // The shop's enterprise and its active establishments, as the pairing page offers them.
        qint64 entrepriseId = 0;
        QString nomEntreprise;
        QMap<qint64, QString> etablissements;
        // The lambda fills the locals above by reference and the code after it reads them, so this
        // relies on executer() returning only once the lambda has run.
        boutiqueWorker.executer([&] {
            // The lowest active id wins: with enterprises 4 and 2 both active, 2 is served.
            const auto e = boutique.database()->firstRow(QStringLiteral(
                "SELECT id, nomCommercial FROM entreprises WHERE actif = 1 ORDER BY id LIMIT 1"));
            if (!e)
                throw StateError(QStringLiteral("Aucune entreprise active."));
            entrepriseId = e->value(QStringLiteral("id")).toLongLong();
            nomEntreprise = e->value(QStringLiteral("nomCommercial")).toString();
            for (const SqlRow& r : boutique.database()->rawQuery(
                     QStringLiteral(
                         "SELECT id, uuid FROM etablissements WHERE entrepriseId = ? AND actif = 1"),
                     {entrepriseId}))
                etablissements.insert(r.value(QStringLiteral("id")).toLongLong(),
                                      r.value(QStringLiteral("uuid")).toString());
        });
        // QMap keeps its keys sorted, so establishments 9 and 5 give 5 then 9, and the sync setup
        // below takes 5. `tous` is the full set granted to the host and to automatic approvals.
        const QList<qint64> ids = etablissements.keys();
        const QSet<qint64> tous(ids.cbegin(), ids.cend());

        // The server database has its own worker, apart from the shop's; the identity, pairing
        // request and approval calls below run on it.
        DatabaseWorker worker;
        ServicesServeurSync serveur(worker, dossier);
        // Waited for, so that the gateway is initialised before the security service uses its
        // database.
        serveur.gateway().initialize().waitForFinished();
        HorlogeSysteme horloge;
        LanSecurityService securite(serveur.database(), *secrets, horloge, SecureRandom::systeme());
        LanServerIdentity identite;
        worker.executer([&] {
            // An enterprise with no trade name gets "Boutique" after the prefix. The two host
            // names stand for the loopback interface on which the listener is bound.
            identite = securite.initializeIdentity(
                entrepriseId,
                QStringLiteral("ZelVan ") +
                    (nomEntreprise.isEmpty() ? QStringLiteral("Boutique") : nomEntreprise),
                {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")});
            // Uses the same device id as the authenticator below; the two must stay equal for the
            // host to be recognised as itself.
            securite.provisionHostCredential(appareil, entrepriseId, tous);
        });

        LanContextCatalogService catalogue(boutique);
        LanJoinHttpSetup join;
        join.security = &securite;
        join.securityWorker = &worker;
        join.catalogueLoader = [&catalogue](const QString& serverId, const LanAuthenticatedDevice& device) {
            return catalogue.load(serverId, device);
        };
        // The catalogue is built on the shop database, hence the shop's worker here, while the
        // security service is paired with the server's worker.
        join.catalogueWorker = &boutiqueWorker;
        LanSecurityDeviceAuthenticator authentification(securite, worker, serveur.gateway(), etablissements,
                                                        appareil);
        LanSyncServerSetup setup;
        setup.configuration.address = QStringLiteral("127.0.0.1");
        // Port 0 lets the system choose a free port. The real one is known only after the start,
        // which is why the pairing request is made later.
        setup.configuration.port = 0;
        // The joining device pins the identity's own certificate.
        setup.tls = securite.createSecurityContext();
        setup.sync.gateway = persistentGatewayForScope(serveur.gateway());
        setup.sync.authenticator = &authentification;
        setup.sync.entrepriseId = entrepriseId;
        // value(0) gives 0 when no establishment is active, where first() would need a non-empty
        // list.
        setup.sync.etablissementId = ids.value(0);
        setup.sync.serverId = identite.serverId;
        setup.join = lanJoinHandler(std::move(join));
        // Created without a parent because moveToThread() refuses an object that has one. Nothing
        // owns this pointer, so each way out from here must call detruire().
        auto* ecoute = new LanSyncServer(std::move(setup));
        ecoute->moveToThread(&serveur.thread().thread());
        // Deletes the listener in its own thread and waits for the end, so that the locals it
        // refers to are still alive meanwhile. Call it from another thread only: a blocking queued
        // call to one's own thread deadlocks.
        const auto detruire = [ecoute] {
            QMetaObject::invokeMethod(
                ecoute, [ecoute] { delete ecoute; }, Qt::BlockingQueuedConnection);
        };
        try {
            ecoute->start().waitForFinished();
        } catch (...) {
            detruire();
            throw;
        }
        const quint16 port = ecoute->boundPort().value_or(0);
        QString code;
        // The listener runs by now, so the endpoint in the code carries the port really bound, for
        // example 45123.
        worker.executer([&] {
            const LanPairingRequest demande = securite.createPairingRequest(
                QStringLiteral("scenario"), QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port)),
                entrepriseId);
            code = LanJoinQrService(securite).createPayload(demande);
        });
        sortie << "serveur " << identite.serverId << Qt::endl;
        sortie << "port " << port << Qt::endl;
        sortie << "code " << code << Qt::endl;
        {
            // For `demande`, run as another process: the endpoint its codes name.
            QSaveFile f(fichierPort(dossier));
            if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(port) + '\n') < 0 ||
                !f.commit()) {
                // The listener is already running, so it is stopped and then destroyed before the
                // exception unwinds the objects it uses.
                ecoute->dispose().waitForFinished();
                detruire();
                throw StateError(QStringLiteral("Port non écrit : ") + fichierPort(dossier));
            }
        }
        if (!fichierCode.isEmpty()) {
            QSaveFile f(fichierCode);
            if (!f.open(QIODevice::WriteOnly) || f.write(code.toUtf8() + '\n') < 0 || !f.commit()) {
                ecoute->dispose().waitForFinished();
                detruire();
                throw StateError(QStringLiteral("Code non écrit : ") + fichierCode);
            }
        }

        // The announcement, into the registry file that the test's devices share.
        std::unique_ptr<InProcessLanDiscoveryBackend> annonces;
        // Declared after the backend it refers to, so it is destroyed first.
        std::unique_ptr<NsdLanDiscoveryService> publication;
        if (!fichierRegistre.isEmpty()) {
            annonces = std::make_unique<InProcessLanDiscoveryBackend>(
                std::make_shared<InProcessLanDiscoveryRegistry>(fichierRegistre));
            publication = std::make_unique<NsdLanDiscoveryService>(*annonces);
            publication->publish(
                {identite.serverId, identite.serverName, QStringLiteral("127.0.0.1"), port, entrepriseId});
        }

        // Installed once the server is up; until then a signal keeps its default action and ends
        // the process.
        std::signal(SIGINT, hote::surSignal);
        std::signal(SIGTERM, hote::surSignal);
        QTimer guet;
        // The stop is tested first, so no request is approved once it has been asked for. Manual
        // approval still needs this timer, which is what notices the signal.
        QObject::connect(&guet, &QTimer::timeout, [&] {
            if (hote::arretDemande) {
                QCoreApplication::quit();
                return;
            }
            if (approbationManuelle)
                return;
            worker.executer([&] {
                for (const LanPendingPairing& p : securite.listPendingPairings()) {
                    // Grants the establishments read at start-up; one activated in the shop later
                    // is not included until the host restarts.
                    securite.approvePairing(tous, p.pairingId);
                    sortie << "approuve " << p.deviceId << Qt::endl;
                }
            });
        });
        // A signal is therefore acted on within about 200 ms when the loop is idle.
        guet.start(200);
        QCoreApplication::exec();
        // The announcement is withdrawn before the listener closes, so that devices stop finding a
        // server that is going away.
        if (publication)
            publication->stop();
        ecoute->dispose().waitForFinished();
        detruire();
        sortie << "arret" << Qt::endl;
    } catch (const ZelvanException& e) {
        erreurs << "hote-preparer : " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

namespace {

// The server database and the identity of a folder where `hote-preparer` made them; `travail`
// runs on the server database's worker.
template <typename F> int surLeServeur(const char* nom, const QString& dossier, F travail) {
    QTextStream erreurs(stderr);
    try {
        std::unique_ptr<SecretStore> secrets = secretsDeTest(dossier);
        DatabaseWorker worker;
        ServicesServeurSync serveur(worker, dossier);
        serveur.gateway().initialize().waitForFinished();
        HorlogeSysteme horloge;
        LanSecurityService securite(serveur.database(), *secrets, horloge, SecureRandom::systeme());
        worker.executer([&] {
            const std::optional<LanServerIdentity> identite = securite.loadIdentity();
            if (!identite)
                throw StateError(QStringLiteral("Aucune identité de serveur : lancez hote-preparer."));
            travail(securite, *identite);
        });
    } catch (const ZelvanException& e) {
        erreurs << nom << " : " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace

// The host rewrites the port file at each start and does not remove it when it stops, so its
// presence does not prove that a host is running.
int demande(const QString& dossier) {
    QFile f(fichierPort(dossier));
    bool ok = false;
    // `ok` stays false when the file cannot be opened and when its text is not a number. "45123"
    // with its newline gives 45123, while "0" converts but is refused by the range test.
    const int port = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt(&ok) : 0;
    if (!ok || port <= 0) {
        QTextStream(stderr) << "demande : port du serveur illisible : " << fichierPort(dossier) << Qt::endl;
        return 1;
    }
    return surLeServeur(
        "demande", dossier, [port](LanSecurityService& securite, const LanServerIdentity& id) {
            // The enterprise comes from the stored identity, so the shop database need not be
            // opened.
            const LanPairingRequest requete = securite.createPairingRequest(
                QStringLiteral("scenario"), QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port)),
                id.entrepriseId);
            QTextStream(stdout) << "pairing " << requete.pairingId << Qt::endl
                                << "code " << LanJoinQrService(securite).createPayload(requete) << Qt::endl;
        });
}

// The caller chooses the establishments granted, unlike the host's automatic approval, which
// grants them all. The line is printed only when the approval has not thrown.
int approuver(const QString& dossier, const QString& pairingId, const QSet<qint64>& etablissements) {
    return surLeServeur("approuver", dossier, [&](LanSecurityService& securite, const LanServerIdentity&) {
        securite.approvePairing(etablissements, pairingId);
        QTextStream(stdout) << "approuve " << pairingId << Qt::endl;
    });
}

// `deviceId` is the value that joindre() prints after "appareil". The revocation is made within
// the enterprise of the stored identity.
int revoquer(const QString& dossier, const QString& deviceId) {
    return surLeServeur("revoquer", dossier, [&](LanSecurityService& securite, const LanServerIdentity& id) {
        securite.revokeDevice(deviceId, id.entrepriseId);
        QTextStream(stdout) << "revoque " << deviceId << Qt::endl;
    });
}

} // namespace zelvan::scenarios
