/*
 * Serves a data folder's synchronisation over TLS on the loopback address until a signal asks it
 * to stop. The identity and the host credential are made on the database worker, then a listener
 * is handed to the server thread and what a client needs to connect is printed. The main thread
 * stays in its event loop, where a timer watches the flag raised by the signal handler. The
 * listener uses the gateway, the authenticator and the worker, so it is stopped and deleted before
 * they leave scope.
 */
#include "scenarios_sync/serveur_lan.h"

#include "core/database_worker.h"
#include "core/horloge.h"
#include "core/secure_random.h"
#include "core/zelvan_exception.h"
#include "lan/lan_security_device_authenticator.h"
#include "lan/lan_security_service.h"
#include "lan/lan_sync_server.h"
#include "platform/secret_store.h"
#include "scenarios_sync/client_lan.h"
#include "support/certificat_auto_signe.h"
#include "sync_server/scoped_persistent_gateway.h"
#include "sync_server/services_serveur_sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>
#include <csignal>

namespace zelvan::scenarios {

namespace {

// The handler only sets this flag, of the type a signal handler may write, because Qt calls are
// not allowed there.
volatile std::sig_atomic_t arretDemande = 0;

void surSignal(int) {
    arretDemande = 1;
}

// QSaveFile puts the content in place only at commit, so a script waiting for the file never reads
// half of it, and a failure leaves an earlier file as it was.
bool ecrireFichier(const QString& chemin, const QByteArray& contenu) {
    QSaveFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly) && fichier.write(contenu) == contenu.size() && fichier.commit();
}

} // namespace

int servir(const QString& dossier, quint16 port, const QString& fichierPort) {
    QTextStream sortie(stdout);
    QTextStream erreurs(stderr);
    const QString appareil = QStringLiteral("appareil-principal");
    const QMap<qint64, QString> etablissements{{1, QStringLiteral("et-1")}, {2, QStringLiteral("et-2")}};
    try {
        std::unique_ptr<SecretStore> secrets = secretsDeTest(dossier);
        DatabaseWorker worker;
        ServicesServeurSync serveur(worker, dossier);
        // Waited for, so that the gateway is initialised before the security service is given the
        // database.
        serveur.gateway().initialize().waitForFinished();

        HorlogeSysteme horloge;
        LanSecurityService securite(serveur.database(), *secrets, horloge, SecureRandom::systeme());
        LanServerIdentity identite;
        QString credential;
        worker.executer([&] {
            identite =
                securite.initializeIdentity(1, QStringLiteral("Boutique de scénario"),
                                            {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")});
            credential = securite.provisionHostCredential(appareil, 1, {1, 2}).credential;
        });
        const QString certificat = QDir(dossier).filePath(QStringLiteral("lan/serveur-certificat.pem"));
        // The listener speaks under the run's test certificate, made for 127.0.0.1, so that a
        // client that checks the host (curl --cacert) accepts it; the server's own identity,
        // which carries no host names, stays what the credentials belong to.
        const test::CertificatAutoSigne& certificatDeTest = test::CertificatAutoSigne::partage();
        if (!ecrireFichier(certificat, certificatDeTest.pem()))
            throw StateError(QStringLiteral("Certificat non écrit : ") + certificat);

        // The listener keeps this object's address, so it must live until the listener is deleted.
        LanSecurityDeviceAuthenticator authentification(securite, worker, serveur.gateway(), etablissements,
                                                        appareil);
        LanSyncServerSetup setup;
        setup.configuration.address = QStringLiteral("127.0.0.1");
        setup.configuration.port = port;
        setup.tls = certificatDeTest.configurationServeur();
        setup.sync.gateway = persistentGatewayForScope(serveur.gateway());
        setup.sync.authenticator = &authentification;
        setup.sync.entrepriseId = 1;
        setup.sync.etablissementId = 1;
        setup.sync.serverId = identite.serverId;
        // Held by a plain pointer because it lives on the server thread and must be deleted there;
        // each way out after this point goes through detruire.
        auto* ecoute = new LanSyncServer(std::move(setup));
        ecoute->moveToThread(&serveur.thread().thread());
        // Blocks until the deletion is done. Calling it from the server thread itself would
        // deadlock.
        const auto detruire = [ecoute] {
            QMetaObject::invokeMethod(
                ecoute, [ecoute] { delete ecoute; }, Qt::BlockingQueuedConnection);
        };
        try {
            // If the start fails, the listener is deleted before the exception unwinds the objects
            // it refers to.
            ecoute->start().waitForFinished();
        } catch (...) {
            detruire();
            throw;
        }
        // The port really bound, which differs from the one asked for when that was 0.
        const quint16 portLie = ecoute->boundPort().value_or(0);
        sortie << "certificat " << certificat << Qt::endl;
        sortie << "appareil " << appareil << Qt::endl;
        sortie << "credential " << credential << Qt::endl;
        sortie << "port " << portLie << Qt::endl;
        if (!fichierPort.isEmpty() && !ecrireFichier(fichierPort, QByteArray::number(portLie) + '\n')) {
            ecoute->dispose().waitForFinished();
            detruire();
            throw StateError(QStringLiteral("Port non écrit : ") + fichierPort);
        }

        std::signal(SIGINT, surSignal);
        std::signal(SIGTERM, surSignal);
        QTimer guet;
        QObject::connect(&guet, &QTimer::timeout, [] {
            if (arretDemande)
                QCoreApplication::quit();
        });
        // A signal does not wake the event loop by itself, so the flag is polled: a stop is
        // noticed within about 100 ms.
        guet.start(100);
        QCoreApplication::exec();

        // Requests in progress are answered and their operations drained before the database
        // and its worker go away.
        ecoute->dispose().waitForFinished();
        detruire();
        sortie << "arret" << Qt::endl;
    } catch (const ZelvanException& e) {
        erreurs << "servir : " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace zelvan::scenarios
