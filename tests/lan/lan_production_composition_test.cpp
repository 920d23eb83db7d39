#include "app/application_services.h"
#include "core/app_settings_service.h"
#include "core/arret_base.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_production_composition.h"
#include "lan/lan_security_service.h"
#include "lan/lan_sync_server.h"
#include "lan/services_lan.h"
#include "platform/lan_interface_lister.h"
#include "platform/secret_store.h"
#include "security/auth_session_notifier.h"
#include "security/role_service.h"
#include "security/services_securite.h"
#include "security/utilisateur_service.h"
#include "support/attente.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/sync_enterprise_security_aggregate.h"
#include "sync/sync_failure.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_bootstrap_initial.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_resilience_scheduler.h"
#include "sync_server/services_serveur_sync.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace zelvan;

namespace {

// A principal device's root on a data folder of the test, over the in-memory secure storage
// (kept across restarts) and 127.0.0.1 alone, its listener on a free port.
class Principal {
public:
    explicit Principal(const QString& dossier, std::shared_ptr<SecretStoreMemoire> secrets,
                       quint16 port = 0) {
        const DatabaseLocation emplacement = test::TestDatabase::emplacement(dossier);
        if (!QFile::exists(emplacement.applicationSupportFolder + QLatin1Char('/') +
                           DatabaseHelper::nomFichier()))
            test::TestDatabase::copierModele(emplacement);
        ApplicationServices::Options options;
        options.emplacement = emplacement;
        options.appareilPrincipal = true;
        options.secrets = std::move(secrets);
        options.interfaces = FixedLanInterfaceLister::loopbackOnly();
        options.portServeur = port;
        racine = std::make_unique<ApplicationServices>(std::move(options));
    }

    // An administrator of the active context signs in.
    void connecter(const QStringList& droits = {QStringLiteral("parametres.modifier")}) {
        const EnterpriseContext contexte = racine->core().contexte().charger();
        racine->securite().session().setValue(
            test::sessionDeTest(contexte.entrepriseId(), {contexte.etablissementId()}, droits));
        racine->core().contexte().charger();
    }

    LanProductionComposition& composition() { return racine->lan().composition(); }
    LanClientPairingStore& pairings() { return racine->lan().pairings(); }

    std::unique_ptr<ApplicationServices> racine;
};

SyncPushBatch produit(const LanClientPairing& pairing, qint64 etablissementId) {
    SyncPushBatch lot{{QString(), pairing.deviceId, pairing.entrepriseId, etablissementId, std::nullopt}, {}};
    SyncOutboxEvent e;
    e.eventId = QStringLiteral("evt-hote-1");
    e.entityType = QStringLiteral("product");
    e.entityId = QStringLiteral("p-hote-1");
    e.operation = SyncOperation::Create;
    e.payload =
        QStringLiteral(R"({"syncId":"p-hote-1","nom":"Produit de l’hôte","prixAchat":500,"prixVente":800})");
    e.createdAtUtc = QStringLiteral("2026-12-17T08:00:00.000Z");
    e.sourceDeviceId = pairing.deviceId;
    e.entrepriseId = pairing.entrepriseId;
    e.etablissementId = etablissementId;
    e.localVersion = 1;
    lot.events.append(e);
    return lot;
}

} // namespace

// The first start makes the server's identity, listens on 127.0.0.1, and pairs the principal
// device with its own server: its host credential then pushes over loopback HTTPS like any
// other device's. A restart keeps the identity and the credential and rewrites only the
// endpoint (the port changed), which restarts the scope.
TEST(LanProductionComposition, ThePrincipalDeviceServesAndPairsWithItselfAndARestartKeepsTheIdentity) {
    QTemporaryDir dossier;
    auto secrets = std::make_shared<SecretStoreMemoire>();
    QString serverId;
    QString credentialReference;
    QString endpoint;
    {
        Principal p(dossier.path(), secrets);
        p.connecter();
        EXPECT_FALSE(p.composition().isConfiguredPrincipal());
        const LanHostState hote = p.composition().prepareServerForAdministration();
        ASSERT_NE(p.composition().server(), nullptr);
        EXPECT_EQ(p.composition().server()->status(), LanSyncServerStatus::active);
        endpoint = hote.endpoint;
        EXPECT_EQ(endpoint,
                  QStringLiteral("https://127.0.0.1:%1").arg(*p.composition().server()->boundPort()));
        EXPECT_FALSE(hote.establishmentNames.isEmpty());

        const std::optional<LanClientPairing> pairing = p.pairings().loadActive();
        ASSERT_TRUE(pairing.has_value());
        const std::optional<LanServerIdentity> identite =
            p.racine->serveurSync()->worker().executer([&] { return hote.securityService->loadIdentity(); });
        ASSERT_TRUE(identite.has_value());
        EXPECT_EQ(pairing->serverId, identite->serverId);
        EXPECT_EQ(pairing->certificateFingerprint, identite->certificateFingerprint);
        EXPECT_EQ(pairing->deviceId, p.racine->core().reglages().identifiantAppareil());
        EXPECT_EQ(pairing->endpoint, endpoint);
        ASSERT_TRUE(pairing->contextCatalog.has_value());
        EXPECT_TRUE(p.composition().isConfiguredPrincipal());
        // Saved without notifying: its client comes with the next scope.
        EXPECT_EQ(p.racine->lan().revision().value(), 0);

        HttpSynchronisationRemoteGateway route(pairing->endpoint, pairing->certificateFingerprint,
                                               pairing->serverId, p.pairings());
        const SyncPushResult pousse =
            route.push(produit(*pairing, p.racine->core().contexte().charger().etablissementId())).result();
        route.close();
        ASSERT_EQ(pousse.accepted.size(), 1);
        EXPECT_TRUE(pousse.rejected.isEmpty());
        serverId = pairing->serverId;
        credentialReference = pairing->credentialReference;
    }
    Principal p(dossier.path(), secrets);
    p.connecter();
    // Identity and pairing outlive the process: still the principal device, before any start.
    EXPECT_TRUE(p.composition().isConfiguredPrincipal());
    const LanHostState hote = p.composition().prepareServer();
    const std::optional<LanClientPairing> pairing = p.pairings().loadActive();
    ASSERT_TRUE(pairing.has_value());
    EXPECT_EQ(pairing->serverId, serverId);
    EXPECT_EQ(pairing->credentialReference, credentialReference);
    EXPECT_EQ(pairing->endpoint, hote.endpoint);
    EXPECT_EQ(p.racine->lan().revision().value(), 1);
    EXPECT_TRUE(p.composition().isConfiguredPrincipal());
}

// A listener on a free port that stops with its scope takes the same port again when the
// scope comes back: the host pairing keeps its endpoint, so nothing restarts the scope again.
TEST(LanProductionComposition, ARestartedListenerKeepsItsFreePortAndThePairingItsEndpoint) {
    QTemporaryDir dossier;
    Principal p(dossier.path(), std::make_shared<SecretStoreMemoire>());
    p.connecter();
    const QString premier = p.composition().prepareServerForAdministration().endpoint;
    const int revision = p.racine->lan().revision().value();
    p.composition().disposeServer();
    ASSERT_EQ(p.composition().server(), nullptr);

    const QString second = p.composition().prepareServer().endpoint;
    EXPECT_EQ(second, premier);
    ASSERT_NE(p.composition().server(), nullptr);
    EXPECT_EQ(QStringLiteral("https://127.0.0.1:%1").arg(*p.composition().server()->boundPort()), premier);
    EXPECT_EQ(p.pairings().loadActive()->endpoint, premier);
    EXPECT_EQ(p.racine->lan().revision().value(), revision) << "the pairing was not rewritten";
}

// One road for every device: in hybride mode the principal device's own run goes through its
// server over loopback HTTPS with its host credential. Its first run uploads the shop's data
// to the empty server; a second run finds nothing more to send and adds nothing.
TEST(LanProductionComposition, ThePrincipalDeviceSynchronisesItsOwnDataThroughItsServer) {
    QTemporaryDir dossier;
    auto secrets = std::make_shared<SecretStoreMemoire>();
    // A port of its own, as in the program: the server keeps its address from one scope to the next.
    quint16 port = 0;
    {
        QTcpServer libre;
        ASSERT_TRUE(libre.listen(QHostAddress::LocalHost, 0));
        port = libre.serverPort();
    }
    Principal p(dossier.path(), secrets, port);
    p.connecter({QStringLiteral("parametres.modifier"), QStringLiteral("parametres.voir")});
    const EnterpriseContext contexte = p.racine->core().contexte().charger();
    p.racine->syncEngine().reglagesSynchronisation()->changerMode(
        contexte.entrepriseId(), contexte.etablissementId(), ModeSynchronisation::Hybride);
    p.composition().prepareServerForAdministration();
    p.racine->lan().lierApplication();

    const auto lancer = [&] {
        std::optional<IssueRunSynchronisation> issue;
        std::mutex verrou;
        p.racine->lan().lifecycle().runNow([&](IssueRunSynchronisation i) {
            std::lock_guard g(verrou);
            issue = std::move(i);
        });
        EXPECT_TRUE(test::attendre(
            [&] {
                std::lock_guard g(verrou);
                return issue.has_value();
            },
            60000));
        std::lock_guard g(verrou);
        return issue.value_or(IssueRunSynchronisation{});
    };
    const auto journalServeur = [&] {
        return p.racine->serveurSync()->worker().executer([&] {
            return p.racine->serveurSync()
                ->database()
                .database()
                ->scalar(QStringLiteral("SELECT COUNT(*) FROM sync_change_log"))
                .value_or(0)
                .toLongLong();
        });
    };

    const IssueRunSynchronisation premier = lancer();
    if (premier.erreur) {
        try {
            std::rethrow_exception(premier.erreur);
        } catch (const ZelvanException& e) {
            FAIL() << e.message().toStdString();
        }
    }
    ASSERT_TRUE(premier.resultat.has_value());
    const qint64 apresPremier = journalServeur();
    EXPECT_GT(apresPremier, 0);
    const std::optional<QString> bootstrap = p.racine->database().worker().executer([&] {
        return p.racine->core().reglages().lire(SynchronisationBootstrapInitial::bootstrapServerKey(
            contexte.entrepriseId(), contexte.etablissementId()));
    });
    EXPECT_EQ(bootstrap, p.pairings().loadActive()->serverId);

    const IssueRunSynchronisation second = lancer();
    EXPECT_FALSE(second.erreur);
    ASSERT_TRUE(second.resultat.has_value());
    EXPECT_EQ(second.resultat->acceptedCount, 0);
    EXPECT_EQ(journalServeur(), apresPremier);
}

// The server page's start needs the settings right, a run's start the run's right and an
// active context; a start that failed is not remembered.
TEST(LanProductionComposition, AStartNeedsItsRightsAndAFailureIsRetried) {
    QTemporaryDir dossier;
    Principal p(dossier.path(), std::make_shared<SecretStoreMemoire>());
    EXPECT_THROW(p.composition().prepareServer(), SyncFailure);
    p.connecter({QStringLiteral("ventes.creer")});
    EXPECT_ANY_THROW(p.composition().prepareServerForAdministration());
    EXPECT_EQ(p.composition().server(), nullptr);
    p.connecter();
    EXPECT_NO_THROW(p.composition().prepareServerForAdministration());
    EXPECT_NE(p.composition().server(), nullptr);
}

// A joining device has no server: it is never the principal device and its files stay absent.
TEST(LanProductionComposition, AJoiningDeviceIsNeverPrincipal) {
    QTemporaryDir dossier;
    const DatabaseLocation emplacement = test::TestDatabase::emplacement(dossier.path());
    test::TestDatabase::copierModele(emplacement);
    ApplicationServices::Options options;
    options.emplacement = emplacement;
    options.secrets = std::make_shared<SecretStoreMemoire>();
    options.interfaces = FixedLanInterfaceLister::loopbackOnly();
    ApplicationServices racine(std::move(options));
    EXPECT_FALSE(racine.lan().composition().isConfiguredPrincipal());
    EXPECT_FALSE(
        QFile::exists(emplacement.applicationSupportFolder + QStringLiteral("/lan/zelvan_lan_server.db")));
    EXPECT_ANY_THROW(racine.lan().composition().prepareServer());
}

// A backup, a restore or a reset stops the server before the file is closed and starts it
// again after.
TEST(LanProductionComposition, TheMaintenanceStopStopsTheServerAndStartsItAgain) {
    QTemporaryDir dossier;
    Principal p(dossier.path(), std::make_shared<SecretStoreMemoire>());
    p.connecter();
    p.composition().prepareServerForAdministration();
    const std::shared_ptr<LanSyncServer> serveur = p.composition().server();
    ASSERT_NE(serveur, nullptr);
    std::optional<LanSyncServerStatus> pendant;
    std::thread maintenance(
        [&] { p.racine->arretBase().executer([&](const QString&) { pendant = serveur->status(); }); });
    maintenance.join();
    EXPECT_EQ(pendant, LanSyncServerStatus::stopped);
    EXPECT_EQ(serveur->status(), LanSyncServerStatus::active);
}

namespace {

// The synchronisation mode of the active context, written as the settings page writes it.
void mode(ApplicationServices& racine, const QString& nom) {
    const EnterpriseContext c = racine.core().contexte().charger();
    racine.core().reglages().enregistrer(
        QStringLiteral("synchronisation.mode.%1.%2").arg(c.entrepriseId()).arg(c.etablissementId()), nom);
}

qint64 evenementsSecurite(ApplicationServices& racine) {
    return racine.database()
        .database()
        ->scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entityType = 'enterpriseSecurity'"))
        ->toLongLong();
}

Utilisateur nouveauCompte(ApplicationServices& racine, const QString& login, qint64 roleId) {
    const EnterpriseContext c = racine.core().contexte().charger();
    Utilisateur u;
    u.entrepriseId = c.entrepriseId();
    u.etablissementId = c.etablissementId();
    u.nomComplet = QStringLiteral("Compte ") + login;
    u.nomUtilisateur = login;
    u.roleId = roleId;
    u.actif = true;
    return racine.securite().utilisateurs().ajouterUtilisateur({c.etablissementId()},
                                                               QStringLiteral("secret-2026"), u);
}

const QStringList droitsAdministrateur{
    QStringLiteral("parametres.modifier"), QStringLiteral("utilisateurs.creer"),
    QStringLiteral("utilisateurs.modifier"), QStringLiteral("utilisateurs.voir")};

} // namespace

// On the principal device in hybrid mode, an account created and a role's permission changed
// each enqueue, in their transaction, snapshots the contract accepts, which the server takes
// from the host credential; in local mode nothing is enqueued.
TEST(ProducteurSecuriteEntreprise, ThePrincipalDeviceEnqueuesOneSnapshotPerChangedAccount) {
    QTemporaryDir dossier;
    Principal p(dossier.path(), std::make_shared<SecretStoreMemoire>());
    p.connecter(droitsAdministrateur);
    ApplicationServices& r = *p.racine;
    const EnterpriseContext c = r.core().contexte().charger();
    const QString maintenant = QStringLiteral("2026-12-17T08:00:00");
    r.database().database()->rawInsert(
        QStringLiteral("INSERT INTO roles (entrepriseId, code, nom, systeme, actif, dateCreation) VALUES (?, "
                       "'vendeur-essai', 'Vendeur', 0, 1, ?)"),
        {c.entrepriseId(), maintenant});
    const qint64 role = r.database()
                            .database()
                            ->scalar(QStringLiteral("SELECT id FROM roles WHERE code = 'vendeur-essai'"))
                            ->toLongLong();

    p.composition().prepareServerForAdministration();
    nouveauCompte(r, QStringLiteral("local-1"), role);
    EXPECT_EQ(evenementsSecurite(r), 0) << "local mode";

    mode(r, QStringLiteral("hybride"));
    const std::optional<LanClientPairing> pairing = p.pairings().loadActive();
    ASSERT_TRUE(pairing.has_value());
    // One claim and one push of what the queue holds, from the principal device's own
    // credential; each accepted snapshot is acknowledged as a run acknowledges it.
    const auto pousser = [&] {
        const QList<SyncOutboxEvent> pris = r.database().database()->transaction([&](DatabaseExecutor& txn) {
            return r.outbox().claimEligible(txn, c.entrepriseId(), c.etablissementId(),
                                            r.horloge().maintenantMicros());
        });
        HttpSynchronisationRemoteGateway route(pairing->endpoint, pairing->certificateFingerprint,
                                               pairing->serverId, p.pairings());
        const SyncPushResult pousse =
            route
                .push({{QString(), pairing->deviceId, c.entrepriseId(), c.etablissementId(), std::nullopt},
                       pris})
                .result();
        route.close();
        for (const auto& ack : pousse.accepted) {
            r.outbox().markSynced(*r.database().database(), ack.eventId, ack.serverVersion);
            // The version the next change of the account expects.
            r.database().database()->execute(
                QStringLiteral(
                    "INSERT OR REPLACE INTO sync_entity_state (entityType, entityId, serverVersion, "
                    "entrepriseId, etablissementId, updatedAtUtc) SELECT entityType, entityId, ?, "
                    "entrepriseId, etablissementId, ? FROM sync_outbox WHERE eventId = ?"),
                {*ack.serverVersion, maintenant, ack.eventId});
        }
        return pousse;
    };

    // The server keeps an active administrator at every step and learns the accounts only from
    // these snapshots: the first change sends the whole list, administrators first.
    const qint64 administrateur =
        r.database()
            .database()
            ->scalar(QStringLiteral("SELECT id FROM roles WHERE code = 'administrateur' "
                                    "ORDER BY entrepriseId IS NULL LIMIT 1"))
            ->toLongLong();
    nouveauCompte(r, QStringLiteral("admin-2"), administrateur);
    const qint64 comptes =
        r.database()
            .database()
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM utilisateurs WHERE entrepriseId = ?"),
                     {c.entrepriseId()})
            ->toLongLong();
    ASSERT_GE(comptes, 2) << "local-1 and admin-2 at least";
    EXPECT_EQ(evenementsSecurite(r), comptes);
    const auto premierEnvoye = nlohmann::ordered_json::parse(
        r.database()
            .database()
            ->scalar(QStringLiteral("SELECT payload FROM sync_outbox WHERE entityType = 'enterpriseSecurity' "
                                    "ORDER BY id LIMIT 1"))
            ->toString()
            .toStdString());
    EXPECT_TRUE(SyncEnterpriseSecurityAggregate::isActiveAdmin(premierEnvoye));
    const SyncPushResult premier = pousser();
    EXPECT_EQ(premier.accepted.size(), comptes) << premier.toJson().dump();
    EXPECT_TRUE(premier.conflicts.isEmpty()) << premier.toJson().dump();

    // The next snapshot expects the revision just past the last one sent.
    const Utilisateur cree = nouveauCompte(r, QStringLiteral("caisse-2"), role);
    EXPECT_EQ(evenementsSecurite(r), comptes + 1);
    const SyncPushResult second = pousser();
    EXPECT_EQ(second.accepted.size(), 1) << second.toJson().dump();

    // Both accounts of the role get a new snapshot, one revision after the other, and the
    // server takes both in one push.
    r.securite().roles().affecterPermission(role, QStringLiteral("ventes.creer"));
    EXPECT_EQ(evenementsSecurite(r), comptes + 3);

    const auto lignes = r.database().database()->rawQuery(QStringLiteral(
        "SELECT entityId, payload FROM sync_outbox WHERE entityType = 'enterpriseSecurity' ORDER BY id"));
    ASSERT_EQ(lignes.size(), comptes + 3);
    EXPECT_EQ(lignes.at(comptes).value(QStringLiteral("entityId")).toString(), cree.uuid);
    qint64 attendue = 0;
    for (const auto& l : lignes) {
        const auto snapshot =
            nlohmann::ordered_json::parse(l.value(QStringLiteral("payload")).toString().toStdString());
        EXPECT_NO_THROW(SyncEnterpriseSecurityAggregate::validate(snapshot));
        EXPECT_EQ(snapshot["expectedSecurityRevision"], attendue++);
    }
    const auto dernier = nlohmann::ordered_json::parse(
        lignes.at(lignes.size() - 1).value(QStringLiteral("payload")).toString().toStdString());
    EXPECT_EQ(dernier["permissionCodes"], nlohmann::ordered_json::array({"ventes.creer"}));
    EXPECT_EQ(dernier["userUuid"], cree.uuid.toStdString());
    EXPECT_EQ(dernier["userRevision"], 2);
    const SyncPushResult troisieme = pousser();
    EXPECT_EQ(troisieme.accepted.size(), 2) << troisieme.toJson().dump();
    EXPECT_TRUE(troisieme.conflicts.isEmpty()) << troisieme.toJson().dump();
}

// The account snapshots travel on the principal device's own run, through its server and its
// host credential, like its sales: an account made and then given another role between two
// runs are two snapshots, one security revision after the other, both taken by the server; the
// run's own pull brings them back and this device applies them as already its own, with no
// conflict. (The road once lost the enterprise scope of the event and the server refused it.)
// Made before the device's very first run, they come back in a first pull, which is the change
// log from its start: two versions of the one account, which were once taken for a whole state
// holding that account twice and quarantined as "incomplete or without an administrator".
class PremierRunDuPrincipal : public ::testing::TestWithParam<bool> {};

TEST_P(PremierRunDuPrincipal, CarriesItsAccountSnapshotsAndTakesThemBackAsItsOwn) {
    const bool runAvantLesComptes = GetParam();
    QTemporaryDir dossier;
    quint16 port = 0;
    {
        QTcpServer libre;
        ASSERT_TRUE(libre.listen(QHostAddress::LocalHost, 0));
        port = libre.serverPort();
    }
    Principal p(dossier.path(), std::make_shared<SecretStoreMemoire>(), port);
    QStringList droits = droitsAdministrateur;
    droits << QStringLiteral("parametres.voir");
    p.connecter(droits);
    ApplicationServices& r = *p.racine;
    const EnterpriseContext c = r.core().contexte().charger();
    // The shop's administrator, made before synchronisation is on.
    nouveauCompte(r, QStringLiteral("patron"),
                  r.database()
                      .database()
                      ->scalar(QStringLiteral("SELECT id FROM roles WHERE code = 'administrateur' ORDER BY "
                                              "entrepriseId IS NULL LIMIT 1"))
                      ->toLongLong());
    r.syncEngine().reglagesSynchronisation()->changerMode(c.entrepriseId(), c.etablissementId(),
                                                          ModeSynchronisation::Hybride);
    p.composition().prepareServerForAdministration();
    r.lan().lierApplication();
    const auto lancer = [&] {
        std::optional<IssueRunSynchronisation> issue;
        std::mutex verrou;
        r.lan().lifecycle().runNow([&](IssueRunSynchronisation i) {
            std::lock_guard g(verrou);
            issue = std::move(i);
        });
        EXPECT_TRUE(test::attendre(
            [&] {
                std::lock_guard g(verrou);
                return issue.has_value();
            },
            60000));
        std::lock_guard g(verrou);
        return issue.value_or(IssueRunSynchronisation{});
    };
    const auto reussi = [&](const IssueRunSynchronisation& issue) {
        if (issue.erreur) {
            try {
                std::rethrow_exception(issue.erreur);
            } catch (const ZelvanException& e) {
                ADD_FAILURE() << e.message().toStdString();
            } catch (...) {
                ADD_FAILURE() << "run failed";
            }
        }
        return issue.resultat.has_value();
    };
    const auto compter = [&](const QString& sql) {
        return r.database().database()->scalar(sql).value_or(0).toLongLong();
    };
    if (runAvantLesComptes) {
        ASSERT_TRUE(reussi(lancer())) << "first run";
    }

    const qint64 caissier = compter(
        QStringLiteral("SELECT id FROM roles WHERE code = 'caissier' ORDER BY entrepriseId IS NULL LIMIT 1"));
    const qint64 gerant = compter(QStringLiteral(
        "SELECT id FROM roles WHERE code <> 'caissier' AND code NOT IN ('administrateur', 'super_admin') "
        "ORDER BY entrepriseId IS NULL, id LIMIT 1"));
    ASSERT_GT(caissier, 0);
    ASSERT_GT(gerant, 0);
    // Between two runs, as the users page would: no run is under way.
    Utilisateur u = nouveauCompte(r, QStringLiteral("caisse-9"), caissier);
    u.roleId = gerant;
    r.securite().utilisateurs().modifierUtilisateur(u);
    // The enterprise's first snapshots: every account, then the role change.
    const qint64 envoyes = compter(QStringLiteral("SELECT COUNT(*) FROM utilisateurs WHERE entrepriseId = %1")
                                       .arg(c.entrepriseId())) +
                           1;
    EXPECT_EQ(
        compter(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entityType = 'enterpriseSecurity'")),
        envoyes);

    const IssueRunSynchronisation second = lancer();
    ASSERT_TRUE(reussi(second));
    // A first run carries what was queued before it in its first upload, not in a push.
    if (runAvantLesComptes) {
        EXPECT_EQ(second.resultat->acceptedCount, envoyes);
    }
    EXPECT_EQ(second.resultat->rejectedCount, 0);
    EXPECT_EQ(second.resultat->conflictCount, 0)
        << r.database()
               .database()
               ->scalar(QStringLiteral("SELECT group_concat(serverData, ' | ') FROM sync_conflicts"))
               .value_or(QString())
               .toString()
               .toStdString();
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entityType = "
                                     "'enterpriseSecurity' AND status = 'synced'")),
              envoyes);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM sync_conflicts")), 0);
    const qint64 journal = r.serveurSync()->worker().executer([&] {
        return r.serveurSync()
            ->database()
            .database()
            ->scalar(
                QStringLiteral("SELECT COUNT(*) FROM sync_change_log WHERE entityType = 'enterpriseSecurity' "
                               "AND entityId = ?"),
                {u.uuid})
            .value_or(0)
            .toLongLong();
    });
    EXPECT_EQ(journal, 2);
    EXPECT_EQ(compter(QStringLiteral("SELECT roleId FROM utilisateurs WHERE nomUtilisateur = 'caisse-9'")),
              gerant);
    // Every snapshot taken back: this device holds the server's last security revision.
    EXPECT_EQ(compter(QStringLiteral("SELECT securityRevision FROM sync_enterprise_security_state WHERE "
                                     "entrepriseId = %1")
                          .arg(c.entrepriseId())),
              envoyes);

    // Nothing left to send: the next run moves nothing and opens nothing.
    const IssueRunSynchronisation troisieme = lancer();
    ASSERT_TRUE(reussi(troisieme));
    EXPECT_EQ(troisieme.resultat->acceptedCount, 0);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM sync_conflicts")), 0);
}

INSTANTIATE_TEST_SUITE_P(ProducteurSecuriteEntreprise, PremierRunDuPrincipal, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("FirstRunBeforeTheAccounts")
                                               : std::string("AccountsBeforeTheFirstRun");
                         });

// A joining device never authors the enterprise's security, whatever its mode.
TEST(ProducteurSecuriteEntreprise, AJoiningDeviceEnqueuesNothing) {
    QTemporaryDir dossier;
    const DatabaseLocation emplacement = test::TestDatabase::emplacement(dossier.path());
    test::TestDatabase::copierModele(emplacement);
    ApplicationServices::Options options;
    options.emplacement = emplacement;
    options.secrets = std::make_shared<SecretStoreMemoire>();
    options.interfaces = FixedLanInterfaceLister::loopbackOnly();
    ApplicationServices r(std::move(options));
    const EnterpriseContext c = r.core().contexte().charger();
    r.securite().session().setValue(
        test::sessionDeTest(c.entrepriseId(), {c.etablissementId()}, droitsAdministrateur));
    r.core().contexte().charger();
    mode(r, QStringLiteral("hybride"));
    const qint64 role =
        r.database()
            .database()
            ->scalar(QStringLiteral(
                "SELECT id FROM roles WHERE code = 'caissier' ORDER BY entrepriseId IS NULL LIMIT 1"))
            ->toLongLong();
    nouveauCompte(r, QStringLiteral("poste-1"), role);
    EXPECT_EQ(evenementsSecurite(r), 0);
}
