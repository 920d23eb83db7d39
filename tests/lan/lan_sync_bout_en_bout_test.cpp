/*
 * Runs the LAN synchronisation path whole, in one process: a device's client gateway sends product
 * events over TLS to a listener on the loopback address, and they end in a database kept in a
 * temporary folder. PrincipalSurDossier holds the server side and is built first, because an
 * Appareil takes its endpoint, certificate fingerprint and server id from it. Calls on the
 * database and on the security service go through the worker, while the listener lives on the
 * server thread. The test pushes, repeats the push, pulls from a second device and then tries two
 * refused pushes, counting the processed events to prove what was stored.
 */
#include "core/database_worker.h"
#include "core/horloge.h"
#include "core/secure_random.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_security_device_authenticator.h"
#include "lan/lan_security_service.h"
#include "lan/lan_sync_server.h"
#include "platform/secret_store.h"
#include "sync/sync_failure.h"
#include "sync_server/scoped_persistent_gateway.h"
#include "sync_server/services_serveur_sync.h"

#include <QMetaObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvan;

namespace {

// The principal device on a temporary folder, as it runs: its server database and worker, its
// identity and the devices' credentials, the listener on 127.0.0.1 (a free port) on the server
// thread with the real handler, the persistent gateway and the credential check.
class PrincipalSurDossier {
public:
    PrincipalSurDossier()
        : serveur(worker, dossier.path()),
          securite(serveur.database(), secrets, horloge, SecureRandom::systeme()) {
        // Declared outside the lambda because the worker fills it while the setup below needs it
        // here; the same goes for identite, whose serverId is read further down.
        QSslConfiguration tls;
        worker.executer([&] {
            // The identity comes before the security context. The address given here is the one
            // endpoint() puts in its URL.
            identite = securite.initializeIdentity(1, QStringLiteral("Boutique d’essai"),
                                                   {QStringLiteral("127.0.0.1")});
            tls = securite.createSecurityContext();
        });
        authentification = std::make_unique<LanSecurityDeviceAuthenticator>(
            securite, worker, serveur.gateway(),
            QMap<qint64, QString>{{1, QStringLiteral("et-1")}, {2, QStringLiteral("et-2")}},
            QStringLiteral("appareil-principal"));
        LanSyncServerSetup setup;
        setup.configuration.address = QStringLiteral("127.0.0.1");
        setup.configuration.port = 0;
        setup.tls = tls;
        setup.sync.gateway = persistentGatewayForScope(serveur.gateway());
        // A borrowed pointer: authentification keeps the ownership, so it has to outlive the
        // listener.
        setup.sync.authenticator = authentification.get();
        setup.sync.entrepriseId = 1;
        setup.sync.etablissementId = 1;
        setup.sync.serverId = identite.serverId;
        // Built without a parent, since Qt refuses to move a child object to another thread, and
        // moved before start() so that the listening begins on the server thread.
        ecoute = new LanSyncServer(std::move(setup));
        ecoute->moveToThread(&serveur.thread().thread());
        // endpoint() needs the bound port, which exists once the start has finished. Waiting also
        // rethrows a failed start, so no test runs without a listener.
        ecoute->start().waitForFinished();
    }
    // This body runs before the members are destroyed, so the authenticator and the gateway still
    // exist while the listener shuts down. The delete is sent to the listener's own thread and
    // waited for; the server thread must therefore still be running here.
    ~PrincipalSurDossier() {
        ecoute->dispose().waitForFinished();
        QMetaObject::invokeMethod(
            ecoute, [e = ecoute] { delete e; }, Qt::BlockingQueuedConnection);
    }

    QString endpoint() const {
        // Without a bound port this gives port 0, and the failure then shows when a client
        // connects.
        return QStringLiteral("https://127.0.0.1:%1").arg(ecoute->boundPort().value_or(0));
    }
    // A device's credential, made the way the principal device makes its own.
    QString credentialPour(const QString& appareil) {
        return worker.executer([&] { return securite.provisionHostCredential(appareil, 1, {1}).credential; });
    }
    qint64 scalaire(const QString& sql) {
        // The result is dereferenced, so the query has to yield a value, as COUNT(*) does even on
        // an empty table.
        return worker.executer([&] { return serveur.database().database()->scalar(sql)->toLongLong(); });
    }

    // The declaration order is the construction order: the folder and the worker come before
    // serveur, which takes them, and secrets and horloge before securite. Destruction goes the
    // other way.
    QTemporaryDir dossier;
    DatabaseWorker worker;
    ServicesServeurSync serveur;
    SecretStoreMemoire secrets;
    HorlogeSysteme horloge;
    LanSecurityService securite;
    LanServerIdentity identite;
    std::unique_ptr<LanSecurityDeviceAuthenticator> authentification;
    LanSyncServer* ecoute = nullptr;
};

// A joining device paired with that principal device: its pinned client gateway.
struct Appareil {
    // The id and the credential are separate arguments so that a test can pair a device with a
    // credential issued to another one.
    Appareil(const PrincipalSurDossier& principal, const QString& id, const QString& credential)
        : deviceId(id) {
        LanClientPairing pairing;
        pairing.serverId = principal.identite.serverId;
        pairing.endpoint = principal.endpoint();
        pairing.certificateFingerprint = principal.identite.certificateFingerprint;
        pairing.credentialReference =
            LanClientPairingStore::credentialReference(QStringLiteral("cred-") + id);
        pairing.deviceId = id;
        pairing.entrepriseId = 1;
        pairing.establishmentIds = {1};
        pairing.pairedAtUtc = QDateTime::currentDateTimeUtc();
        // The gateway receives the store and not the credential, so the pairing is saved before
        // any request can be sent.
        store.save(pairing, credential);
        gateway = std::make_unique<HttpSynchronisationRemoteGateway>(
            principal.endpoint(), principal.identite.certificateFingerprint, principal.identite.serverId,
            store);
    }
    ~Appareil() { gateway->close(); }

    // The token stays empty: the credential is in the store given to the gateway.
    SyncAuthContext contexte() const { return {QString(), deviceId, 1, 1, std::nullopt}; }

    // The ids depend on the device and the index alone, so two calls with the same n give the same
    // events. produits(5) repeats the events of produits(3) and adds evt-…-4 and evt-…-5. Entity
    // ids carry no device name and are shared between devices.
    SyncPushBatch produits(int n) const {
        SyncPushBatch lot{contexte(), {}};
        for (int i = 1; i <= n; ++i) {
            SyncOutboxEvent e;
            e.eventId = QStringLiteral("evt-%1-%2").arg(deviceId).arg(i);
            e.entityType = QStringLiteral("product");
            e.entityId = QStringLiteral("p-%1").arg(i);
            e.operation = SyncOperation::Create;
            e.payload =
                QStringLiteral(R"({"syncId":"p-%1","nom":"Produit %1","prixAchat":500,"prixVente":800})")
                    .arg(i);
            e.createdAtUtc = QStringLiteral("2026-12-17T08:00:00.000Z");
            e.sourceDeviceId = deviceId;
            e.entrepriseId = 1;
            e.etablissementId = 1;
            e.localVersion = 1;
            lot.events.append(e);
        }
        return lot;
    }

    QString deviceId;
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    LanClientPairingStore store{secrets, revision};
    // Declared last, so it is destroyed before the store it was given.
    std::unique_ptr<HttpSynchronisationRemoteGateway> gateway;
};

// Gives the SyncFailure a future ended with, or nullopt when it succeeded. Another kind of
// exception passes through and fails the test.
template <typename T> std::optional<SyncFailure> echecDe(QFuture<T> futur) {
    try {
        futur.waitForFinished();
        futur.result();
    } catch (const SyncFailure& echec) {
        return echec;
    }
    return std::nullopt;
}

} // namespace

// One device's push reaches the server database through the listener, the handler and the
// persistent gateway, and another device pulls it back; a revoked device is refused before
// the server logic and leaves no row.
TEST(LanSyncBoutEnBout, PushThenPullOverTlsThroughTheServerDatabase) {
    // Declared before the devices, so their gateways close while the listener is still up.
    PrincipalSurDossier principal;
    Appareil a(principal, QStringLiteral("appareil-a"),
               principal.credentialPour(QStringLiteral("appareil-a")));
    Appareil b(principal, QStringLiteral("appareil-b"),
               principal.credentialPour(QStringLiteral("appareil-b")));

    const SyncPushResult pousse = a.gateway->push(a.produits(3)).result();
    ASSERT_EQ(pousse.accepted.size(), 3);
    EXPECT_TRUE(pousse.rejected.isEmpty());
    EXPECT_TRUE(pousse.conflicts.isEmpty());
    EXPECT_EQ(pousse.accepted.first().eventId, QStringLiteral("evt-appareil-a-1"));
    EXPECT_EQ(principal.scalaire(QStringLiteral("SELECT COUNT(*) FROM sync_processed_events")), 3);

    // The same events again are recognised, not applied twice.
    const SyncPushResult encore = a.gateway->push(a.produits(3)).result();
    EXPECT_EQ(encore.accepted.size(), 3);
    EXPECT_EQ(principal.scalaire(QStringLiteral("SELECT COUNT(*) FROM sync_processed_events")), 3);

    // Cursor 0 starts from the beginning, and a page of 500 holds the three changes at once, hence
    // no further page.
    const SyncPullResult tire = b.gateway->pull(b.contexte(), QStringLiteral("0"), 500).result();
    ASSERT_EQ(tire.changes.size(), 3);
    EXPECT_FALSE(tire.hasMore);
    QStringList ids;
    for (const SyncRemoteChange& c : tire.changes) {
        EXPECT_EQ(c.entityType, QStringLiteral("product"));
        ids.append(c.entityId);
    }
    // The lists are compared in order: the changes come back in the order they were pushed.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("p-1"), QStringLiteral("p-2"), QStringLiteral("p-3")}));
    EXPECT_EQ(tire.changes.at(1).data.value(QStringLiteral("nom")).toString(), QStringLiteral("Produit 2"));

    // Past the last change there is nothing more.
    const SyncPullResult suite = b.gateway->pull(b.contexte(), tire.cursor, 500).result();
    EXPECT_TRUE(suite.changes.isEmpty());
    EXPECT_EQ(suite.cursor, tire.cursor);

    principal.worker.executer([&] { principal.securite.revokeDevice(QStringLiteral("appareil-a"), 1); });
    // Five events and not three: p-4 and p-5 would be new, so a push let through would raise the
    // count to 5, whereas repeating the first three would leave it at 3 either way.
    const auto refus = echecDe(a.gateway->push(a.produits(5)));
    ASSERT_TRUE(refus.has_value());
    EXPECT_EQ(refus->statusCode(), 401);
    EXPECT_EQ(principal.scalaire(QStringLiteral("SELECT COUNT(*) FROM sync_processed_events")), 3);

    // A credential presented under another device's id is refused too.
    Appareil usurpe(principal, QStringLiteral("appareil-c"),
                    principal.credentialPour(QStringLiteral("appareil-b")));
    // evt-appareil-c-1 has not been seen before, so accepting it would bring the count to 4.
    const auto autre = echecDe(usurpe.gateway->push(usurpe.produits(1)));
    ASSERT_TRUE(autre.has_value());
    EXPECT_EQ(autre->statusCode(), 401);
    EXPECT_EQ(principal.scalaire(QStringLiteral("SELECT COUNT(*) FROM sync_processed_events")), 3);
}
