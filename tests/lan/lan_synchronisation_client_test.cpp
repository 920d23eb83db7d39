/*
 * Takes one principal device and two joining devices through whole synchronisation runs over
 * HTTPS, each with a database of its own. Principal has to exist first, because an Appareil reads
 * the server's identity, port and a new credential from it for its pairing. A device puts a row
 * and its outbox event into its own database; a run then pushes the queued events and pulls the
 * other device's changes through the projections. Which device runs first decides who meets a
 * conflict.
 */
#include "catalogue/projection_produits.h"
#include "core/database_worker.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/secure_random.h"
#include "core/settings_store.h"
#include "customers/projection_clients.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_security_device_authenticator.h"
#include "lan/lan_security_service.h"
#include "lan/lan_sync_server.h"
#include "platform/secret_store.h"
#include "security/auth_session_notifier.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync_engine/synchronisation_hybride_service.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_server/scoped_persistent_gateway.h"
#include "sync_server/services_serveur_sync.h"

#include <QMetaObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvan;

namespace {

// The principal device's listener on 127.0.0.1 (a free port) over a real server database.
class Principal {
public:
    // What touches the server database is passed to worker, not run on the test thread. executer
    // returns after its lambda has run, so tls and identite, filled by reference, are ready for
    // the setup below.
    Principal()
        : serveur(worker, dossier.path()),
          securite(serveur.database(), secrets, horloge, SecureRandom::systeme()) {
        QSslConfiguration tls;
        worker.executer([&] {
            identite = securite.initializeIdentity(1, QStringLiteral("Boutique d’essai"),
                                                   {QStringLiteral("127.0.0.1")});
            tls = securite.createSecurityContext();
        });
        authentification = std::make_unique<LanSecurityDeviceAuthenticator>(
            securite, worker, serveur.gateway(), QMap<qint64, QString>{{1, QStringLiteral("et-1")}},
            QStringLiteral("appareil-principal"));
        LanSyncServerSetup setup;
        setup.configuration.address = QStringLiteral("127.0.0.1");
        setup.configuration.port = 0;
        setup.tls = tls;
        setup.sync.gateway = persistentGatewayForScope(serveur.gateway());
        setup.sync.authenticator = authentification.get();
        setup.sync.entrepriseId = 1;
        setup.sync.etablissementId = 1;
        setup.sync.serverId = identite.serverId;
        ecoute = new LanSyncServer(std::move(setup));
        // The move comes before start(), so the listener's events are handled on the server
        // thread. Waiting for start() matters too: the port asked for is 0, and the real one,
        // which a device copies into its pairing, is known only afterwards.
        ecoute->moveToThread(&serveur.thread().thread());
        ecoute->start().waitForFinished();
    }
    // dispose() is waited for, then the delete runs on the listener's own thread, since a QObject
    // must not be deleted from another thread while its own may still deliver events to it. The
    // blocking call holds the destructor until that is done, before serveur and its thread go.
    ~Principal() {
        ecoute->dispose().waitForFinished();
        QMetaObject::invokeMethod(
            ecoute, [e = ecoute] { delete e; }, Qt::BlockingQueuedConnection);
    }
    QString endpoint() const {
        return QStringLiteral("https://127.0.0.1:%1").arg(ecoute->boundPort().value_or(0));
    }
    QString credentialPour(const QString& appareil) {
        return worker.executer([&] { return securite.provisionHostCredential(appareil, 1, {1}).credential; });
    }
    qint64 scalaire(const QString& sql) {
        return worker.executer([&] { return serveur.database().database()->scalar(sql)->toLongLong(); });
    }

    // Members are built in this order and destroyed in reverse. serveur takes worker and dossier,
    // and securite takes serveur's database, secrets and horloge, so each has to stand after what
    // it uses; the temporary folder is removed last.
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

// A joining device: its own data folder, paired with the principal device, in hybride mode,
// running the client run over the pinned HTTPS gateway. `redemarrer` builds the run anew as a
// restart of the program does.
class Appareil {
public:
    Appareil(Principal& principal, const QString& id) : m_principal(principal), deviceId(id) {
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
        store.save(pairing, principal.credentialPour(id));
        SettingsStore::ecrire(base.db(), QStringLiteral("synchronisation.mode.1.1"),
                              QStringLiteral("hybride"), QStringLiteral("d"));
        contexte.charger();
        redemarrer();
    }
    ~Appareil() {
        run.reset();
        if (gateway)
            gateway->close();
    }
    // The run was given *gateway, so it is dropped before the gateway is closed and replaced, as
    // in the destructor. Database, pairing store, settings and outbox are kept, so what the new
    // run knows locally of earlier ones comes from them.
    void redemarrer() {
        run.reset();
        if (gateway)
            gateway->close();
        gateway = std::make_unique<HttpSynchronisationRemoteGateway>(
            m_principal.endpoint(), m_principal.identite.certificateFingerprint,
            m_principal.identite.serverId, store);
        // The struct is filled by position, so the order of these arguments must follow its
        // fields. Several lambdas capture this, which ties the run to an Appareil that stays at
        // one address.
        run = std::make_unique<SynchronisationHybrideService>(
            SynchronisationHybrideService::Collaborateurs{contexte,
                                                          m_principal.identite.serverId,
                                                          base.helper(),
                                                          [this] { return deviceId; },
                                                          [] {},
                                                          *gateway,
                                                          acces,
                                                          reglages,
                                                          outbox,
                                                          [this] { return store.token(); },
                                                          [] { return std::optional<qint64>(1); },
                                                          autorisations,
                                                          horloge,
                                                          [this](const QString& type) -> ProjectionEntrante* {
                                                              // The entity type of a pulled change picks the
                                                              // projection that writes it: client goes to clients,
                                                              // product to produits, productCode to codes. Other
                                                              // types have none and give nullptr.
                                                              if (type == QLatin1String("client"))
                                                                  return &clients;
                                                              if (type == QLatin1String("product"))
                                                                  return &produits;
                                                              if (type == QLatin1String("productCode"))
                                                                  return &codes;
                                                              return nullptr;
                                                          },
                                                          {},
                                                          {}});
    }
    SynchronisationRunResult synchroniser() { return run->synchroniserMaintenant(); }
    // Runs until the queue is drained (one run pushes at most 50 events).
    void synchroniserTout() {
        // With 1 102 queued events, 22 runs take 1 100 and the 23rd the last two; the bound of 100
        // ends the loop if an event never leaves the queue. The run after the loop happens even
        // when nothing was queued, so the device pulls at least once.
        for (int i = 0; i < 100 && en_attente() > 0; ++i)
            synchroniser();
        synchroniser();
    }
    // Includes an event that a run has taken up and not settled. One in status error is left out,
    // so a conflict awaiting a decision does not keep synchroniserTout() looping.
    qint64 en_attente() {
        return n(
            QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE status IN ('pending', 'processing')"));
    }
    void ecrireClient(const QString& syncId, const QString& nom) {
        // The row and its event are written in one transaction through t: a rolled-back row leaves
        // no event behind, and no change is stored without being queued.
        base.db().transaction([&](DatabaseExecutor& t) {
            const bool nouveau =
                !t.scalar(QStringLiteral("SELECT 1 FROM clients WHERE syncId = ?"), {syncId});
            // The lookup settles both the SQL and the operation. An unknown C1 is inserted and
            // queued as Create; a C1 already written here or received from the other device is
            // updated and queued as Update.
            if (nouveau)
                t.execute(QStringLiteral("INSERT INTO clients (nom, syncId, entrepriseId, etablissementId) "
                                         "VALUES (?, ?, 1, 1)"),
                          {nom, syncId});
            else
                t.execute(QStringLiteral("UPDATE clients SET nom = ? WHERE syncId = ?"), {nom, syncId});
            outbox.enqueue(syncId, QStringLiteral("client"), 1, 1, t,
                           nouveau ? SyncOperation::Create : SyncOperation::Update,
                           QVariantMap{{QStringLiteral("syncId"), syncId}, {QStringLiteral("nom"), nom}});
        });
    }
    // Queues the event alone and writes no row in this device's produits. The product row comes
    // into being on the device that pulls the event, where P1 also gets the name P1.
    void evenementProduit(const QString& syncId, SyncOperation operation) {
        base.db().transaction([&](DatabaseExecutor& t) {
            outbox.enqueue(syncId, QStringLiteral("product"), 1, 1, t, operation,
                           QVariantMap{{QStringLiteral("syncId"), syncId},
                                       {QStringLiteral("nom"), syncId},
                                       {QStringLiteral("categorie"), QStringLiteral("Épicerie")},
                                       {QStringLiteral("prixAchat"), 500.0},
                                       {QStringLiteral("prixVente"), 800.0}});
        });
    }
    // For queries sure to give a row, since the result is dereferenced untested; v() is for those
    // that may give none and then returns an invalid QVariant, which reads as an empty string.
    qint64 n(const QString& sql, const QVariantList& a = {}) {
        return base.db().scalar(sql, a)->toLongLong();
    }
    QVariant v(const QString& sql, const QVariantList& a = {}) {
        return base.db().scalar(sql, a).value_or(QVariant());
    }
    // Every row of the tables a run writes, to see that a run added none.
    qint64 lignes() {
        // Added rows change the sum, but an UPDATE in place does not, nor would an insert offset
        // by a delete in the same run.
        return n(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM sync_outbox) + (SELECT COUNT(*) FROM sync_conflicts) + "
            "(SELECT COUNT(*) FROM sync_entity_state) + (SELECT COUNT(*) FROM clients) + "
            "(SELECT COUNT(*) FROM produits)"));
    }

    Principal& m_principal;
    QString deviceId;
    test::TestDatabase base{test::TestDatabase::Depart::Modele};
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    LanClientPairingStore store{secrets, revision};
    AuthSessionNotifier session;
    HorlogeSysteme horloge;
    EnterpriseContextService contexte{base.helper(), session, horloge};
    test::AutorisationsDeTest autorisations{{QStringLiteral("parametres.modifier")}};
    SynchronisationSettingsService reglages{
        [this](const QString& c) { return SettingsStore::lire(base.db(), c); },
        [this](const QString& c, const QString& val) {
            SettingsStore::ecrire(base.db(), c, val, QStringLiteral("d"));
        },
        autorisations};
    AuthResult utilisateur = test::sessionDeTest(1, {1});
    SynchronisationRuntimeAccessService acces{[this] { return std::optional<AuthResult>(utilisateur); }};
    SynchronisationOutboxService outbox{base.helper(), autorisations};
    ProjectionClients clients;
    ProjectionProduits produits;
    ProjectionCodesProduits codes;
    std::unique_ptr<HttpSynchronisationRemoteGateway> gateway;
    std::unique_ptr<SynchronisationHybrideService> run;
};

} // namespace

// Two devices of one shop over real HTTPS on 127.0.0.1 and the principal device's database:
// one device's customer reaches the other; both rename it, the second meets a version
// conflict and takes the server's name; a restarted device adds nothing on a run that has
// nothing new.
TEST(LanSynchronisationClient, PushPullAVersionConflictSettledBothWaysAndIdempotenceAfterARestart) {
    Principal principal;
    Appareil a(principal, QStringLiteral("appareil-a"));
    Appareil b(principal, QStringLiteral("appareil-b"));

    a.ecrireClient(QStringLiteral("C1"), QStringLiteral("Cliente"));
    EXPECT_EQ(a.synchroniser().acceptedCount, 1);
    EXPECT_EQ(b.synchroniser().receivedCount, 1);
    EXPECT_EQ(b.v(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C1'")).toString(),
              QStringLiteral("Cliente"));

    // Both devices rename C1 from the version they share, with no run in between. A runs first, so
    // Awa becomes version 2; B's Binta was still based on version 1 and is refused.
    a.ecrireClient(QStringLiteral("C1"), QStringLiteral("Awa"));
    b.ecrireClient(QStringLiteral("C1"), QStringLiteral("Binta"));
    EXPECT_EQ(a.synchroniser().acceptedCount, 1);
    const SynchronisationRunResult r = b.synchroniser();
    EXPECT_EQ(r.conflictCount, 1);
    const auto evenement =
        b.base.db().firstRow(QStringLiteral("SELECT status, lastError, nextRetryAtUtc FROM sync_outbox WHERE "
                                            "entityId = 'C1' ORDER BY id DESC LIMIT 1"));
    EXPECT_EQ(evenement->value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    EXPECT_EQ(evenement->value(QStringLiteral("lastError")).toString(),
              QStringLiteral("Conflit de version serveur."));
    // No retry time is set: sending the same event again would meet the same conflict, so it waits
    // for keepServer or keepLocal.
    EXPECT_TRUE(evenement->value(QStringLiteral("nextRetryAtUtc")).isNull());
    QList<SyncConflict> ouverts = b.run->conflicts();
    ASSERT_EQ(ouverts.size(), 1);
    EXPECT_EQ(ouverts[0].serverVersion, 2);

    // Settles the conflict on the device at once, without another run: the row takes the name Awa
    // and the entity state stands at version 2. B's next rename therefore builds on version 2 and
    // is accepted.
    b.run->keepServer(ouverts[0]);
    EXPECT_EQ(b.v(QStringLiteral("SELECT status FROM sync_conflicts")).toString(),
              QStringLiteral("resolved"));
    EXPECT_EQ(b.v(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C1'")).toString(),
              QStringLiteral("Awa"));
    EXPECT_EQ(b.n(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE entityId = 'C1'")), 2);
    // The two entries are A's create and A's rename; B's refused push and its settlement added
    // none.
    EXPECT_EQ(
        principal.scalaire(QStringLiteral("SELECT COUNT(*) FROM sync_change_log WHERE entityId = 'C1'")), 2);

    // "Garder local" the other way round: A's next rename meets B's version.
    b.ecrireClient(QStringLiteral("C1"), QStringLiteral("Binta"));
    EXPECT_EQ(b.synchroniser().acceptedCount, 1);
    // A has not run since it sent Awa, so it knows nothing of B's accepted Binta and its own
    // rename meets a newer version.
    a.ecrireClient(QStringLiteral("C1"), QStringLiteral("Awa Diop"));
    EXPECT_EQ(a.synchroniser().conflictCount, 1);
    a.run->keepLocal(a.run->conflicts().at(0));
    EXPECT_EQ(a.synchroniser().acceptedCount, 1) << "sent again expecting the server's version";
    b.synchroniser();
    EXPECT_EQ(b.v(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C1'")).toString(),
              QStringLiteral("Awa Diop"));

    // After a restart of every device a run with nothing new writes nothing anywhere.
    a.redemarrer();
    b.redemarrer();
    // A catches up before the counts are taken, so nothing it still had to exchange can be
    // mistaken for the work of B's run. B already holds Awa Diop from before the restart.
    a.synchroniser();
    const qint64 avantB = b.lignes();
    const qint64 avantServeur = principal.scalaire(QStringLiteral("SELECT COUNT(*) FROM sync_change_log"));
    const SynchronisationRunResult rien = b.synchroniser();
    EXPECT_EQ(rien.receivedCount + rien.acceptedCount + rien.conflictCount + rien.rejectedCount, 0);
    EXPECT_EQ(b.lignes(), avantB);
    EXPECT_EQ(principal.scalaire(QStringLiteral("SELECT COUNT(*) FROM sync_change_log")), avantServeur);
}

// A pulled delete the database refuses (a code of this device still names the product) is
// kept as an open inbound conflict while the other changes of the page land; and a backlog of
// more than 1 000 changes reaches the other device in one run, page after page.
TEST(LanSynchronisationClient, APoisonedChangeIsQuarantinedAndOneRunPullsPastAThousandChanges) {
    Principal principal;
    Appareil a(principal, QStringLiteral("appareil-a"));
    Appareil b(principal, QStringLiteral("appareil-b"));

    a.evenementProduit(QStringLiteral("P1"), SyncOperation::Create);
    a.synchroniserTout();
    b.synchroniser();
    const qint64 produit = b.n(QStringLiteral("SELECT id FROM produits WHERE syncId = 'P1'"));
    // Written without an outbox event: only B knows of K1, so nothing stops the server from
    // accepting A's delete of P1.
    b.base.db().execute(
        QStringLiteral("INSERT INTO codes_produits (syncId, entrepriseId, etablissementId, produitId, code, "
                       "codeNormalise, typeCode, dateCreation, dateModification) VALUES ('K1', 1, 1, ?, "
                       "'123', '123', 'INTERNE', 'd', 'd')"),
        {produit});

    // The delete is queued ahead of P2 and the clients, so the changes behind it show whether the
    // run goes on after the refusal.
    a.base.db().transaction([&](DatabaseExecutor& t) {
        a.outbox.enqueue(QStringLiteral("P1"), QStringLiteral("product"), 1, 1, t, SyncOperation::Delete,
                         QVariantMap{});
    });
    a.evenementProduit(QStringLiteral("P2"), SyncOperation::Create);
    for (int i = 0; i < 1100; ++i)
        a.ecrireClient(QStringLiteral("M%1").arg(i), QStringLiteral("Client %1").arg(i));
    a.synchroniserTout();
    ASSERT_EQ(a.en_attente(), 0);

    const SynchronisationRunResult r = b.synchroniser();
    // The refused delete is counted as received too: 1 delete, 1 create of P2 and 1 100 clients
    // make 1 102.
    EXPECT_EQ(r.receivedCount, 1102);
    EXPECT_EQ(b.n(QStringLiteral("SELECT COUNT(*) FROM clients WHERE syncId LIKE 'M%'")), 1100);
    EXPECT_EQ(b.n(QStringLiteral("SELECT COUNT(*) FROM produits WHERE syncId = 'P2'")), 1);
    EXPECT_EQ(b.n(QStringLiteral("SELECT COUNT(*) FROM produits WHERE syncId = 'P1'")), 1)
        << "kept by its code";
    const QList<SyncConflict> ouverts = b.run->conflicts();
    ASSERT_EQ(ouverts.size(), 1);
    EXPECT_EQ(ouverts[0].kind(), SyncConflictKind::Inbound);
    EXPECT_EQ(ouverts[0].entityId, QStringLiteral("P1"));
    EXPECT_FALSE(ouverts[0].message().isEmpty());
    EXPECT_EQ(b.synchroniser().receivedCount, 0) << "the cursor moved past the quarantined change";
}
