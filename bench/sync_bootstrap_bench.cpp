// A device's first meeting with the principal device, with the real server and its database:
// the first snapshot of 100 000 products into a fresh device against the same of 10 000, over
// HTTPS on 127.0.0.1; and the upload of 100 000 products page by page with their checkpoints
// against the same of 10 000, handed to the server's gateway on its own thread (over HTTPS the
// listener's 180 requests a minute per device would refuse the 201st page). Both ratios say the
// cost is linear in the shop's size, never quadratic (a page read by OFFSET, or an account list
// re-read per page, would make the large shop cost far more than ten times the small one).
#include "banc.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/secure_random.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_security_device_authenticator.h"
#include "lan/lan_security_service.h"
#include "lan/lan_sync_server.h"
#include "platform/secret_store.h"
#include "releve_ratios.h"
#include "sql_brut.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync_engine/application_changements_entrants.h"
#include "sync_engine/synchronisation_bootstrap_initial.h"
#include "sync_server/lan_server_database_helper.h"
#include "sync_server/scoped_persistent_gateway.h"
#include "sync_server/services_serveur_sync.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string>

using namespace zelvan;
using namespace zelvan::mesure;

namespace {

// Grants every permission, so the device's outbox and bootstrap run without a signed-in user or
// roles to set up.
class ToutPermis : public PermissionAuthorizer {
public:
    bool peut(const QString&) const override { return true; }
    void exiger(const QString&) override {}
};

// The inbound loop's door, counting what it is handed: what is measured is the road from the
// server to the device, page after page.
class Compteur : public ApplicationChangementsEntrants {
public:
    // Counts the changes and writes none of them, so the snapshot's time leaves out the cost of
    // storing products on the device. The total is checked against the expected number once the
    // clock is paused.
    void appliquerPage(const SyncAuthContext&, const QList<SyncRemoteChange>& changements, bool) override {
        total += changements.size();
    }
    qsizetype total = 0;
};

// The JSON stored for one product, in both the entity table and the change log. `ordered_json`
// keeps the keys in the order written here.
std::string produit(const std::string& id) {
    return nlohmann::ordered_json{
        {"syncId", id}, {"nom", "Produit " + id}, {"prixAchat", 500}, {"prixVente", 800}, {"stock", 10}}
        .dump();
}

// The principal device on a folder: its server database holding `produits` products, its
// identity, the listener on 127.0.0.1 (a free port) on the server thread, and one device's
// credential.
struct Principal {
    // The steps depend on one another: the rows go in first, the identity and the credential come
    // next, then the authenticator, and last the listener, which needs the TLS context, the server
    // id and the authenticator.
    explicit Principal(int produits)
        : serveur(worker, dossier.path()),
          securite(serveur.database(), secrets, horloge, SecureRandom::systeme()) {
        if (produits > 0)
            remplir(produits);
        QSslConfiguration tls;
        // The lambda fills locals and members by reference and they are read right after, so this
        // relies on `executer` returning only when the work is done.
        worker.executer([&] {
            identite = securite.initializeIdentity(1, QStringLiteral("Banc"), {QStringLiteral("127.0.0.1")});
            tls = securite.createSecurityContext();
            credential = securite.provisionHostCredential(QStringLiteral("poste"), 1, {1}).credential;
        });
        authentification = std::make_unique<LanSecurityDeviceAuthenticator>(
            securite, worker, serveur.gateway(), QMap<qint64, QString>{{1, QStringLiteral("et-1")}},
            QStringLiteral("appareil-principal"));
        LanSyncServerSetup setup;
        setup.configuration.address = QStringLiteral("127.0.0.1");
        setup.configuration.port = 0;
        setup.tls = tls;
        setup.sync.gateway = persistentGatewayForScope(serveur.gateway());
        // A plain pointer: `authentification` keeps the ownership and must outlive the listener.
        setup.sync.authenticator = authentification.get();
        setup.sync.entrepriseId = 1;
        setup.sync.etablissementId = 1;
        setup.sync.serverId = identite.serverId;
        ecoute = new LanSyncServer(std::move(setup));
        // From here on the listener belongs to the server thread, which is why the destructor
        // deletes it there and not from the calling thread. Waiting on `start` means `endpoint` is
        // not asked for a port before the start has finished.
        ecoute->moveToThread(&serveur.thread().thread());
        ecoute->start().waitForFinished();
    }
    ~Principal() {
        // The listener is stopped, then deleted on its own thread, and the blocking call holds
        // this destructor until that is done. Only then do the members go, among them the
        // authenticator and the gateway that the listener was given. Running this destructor on
        // the server thread itself would deadlock, as a blocking queued call waits for the thread
        // it is made from.
        ecoute->dispose().waitForFinished();
        QMetaObject::invokeMethod(
            ecoute, [e = ecoute] { delete e; }, Qt::BlockingQueuedConnection);
    }
    QString endpoint() const {
        // The port is the one the system chose, known once the listener has started. Port 0 in the
        // address means that nothing was bound.
        return QStringLiteral("https://127.0.0.1:%1").arg(ecoute->boundPort().value_or(0));
    }

    // The products written by bare SQL before the server opens its file.
    void remplir(int n) {
        const QString chemin = dossier.path() + QStringLiteral("/lan/zelvan_lan_server.db");
        // A temporary helper opens the file first, because the inserts below expect its tables to
        // exist. It is destroyed at the end of this statement, before the bare connection opens.
        LanServerDatabaseHelper(chemin).database();
        sqlite3* db = nullptr;
        if (sqlite3_open(chemin.toUtf8().constData(), &db) != SQLITE_OK)
            arreter(db, "open");
        pas(db, preparer(db, "BEGIN"));
        sqlite3_stmt* e =
            preparer(db, "INSERT INTO sync_canonical_entities VALUES (1, 1, 'product', ?, 1, 0, ?)");
        sqlite3_stmt* c =
            preparer(db, "INSERT INTO sync_change_log VALUES (?, 1, 1, 'product', ?, 'create', 1, ?)");
        // Each product takes two inserts, a current entity and a log entry, with the same id and
        // the same data. All of them share one transaction: 100 000 products would otherwise mean
        // 200 000 separate commits.
        for (int i = 1; i <= n; ++i) {
            const std::string id = "p-" + std::to_string(i);
            const std::string donnees = produit(id);
            lierTexte(e, 1, id);
            lierTexte(e, 2, donnees);
            pas(db, e);
            // The log position is the loop index, so positions run from 1 to n without a gap.
            sqlite3_bind_int64(c, 1, i);
            lierTexte(c, 2, id);
            lierTexte(c, 3, donnees);
            pas(db, c);
        }
        sqlite3_finalize(e);
        sqlite3_finalize(c);
        // The stored cursor must match the last log position: after 10 000 products the log ends
        // at 10000 and `lastCursor` is '10000'.
        sqlite3_stmt* curseur =
            preparer(db, "INSERT OR REPLACE INTO server_metadata VALUES ('lastCursor', ?)");
        lierTexte(curseur, 1, std::to_string(n));
        pas(db, curseur);
        sqlite3_finalize(curseur);
        pas(db, preparer(db, "COMMIT"));
        sqlite3_close(db);
    }

    // The order of these members matters, since they are built downwards and destroyed upwards:
    // `serveur` needs the worker and the folder's path, and `securite` needs the server's
    // database, the secrets and the clock. The folder is removed last.
    QTemporaryDir dossier;
    DatabaseWorker worker;
    ServicesServeurSync serveur;
    SecretStoreMemoire secrets;
    HorlogeSysteme horloge;
    LanSecurityService securite;
    LanServerIdentity identite;
    QString credential;
    std::unique_ptr<LanSecurityDeviceAuthenticator> authentification;
    LanSyncServer* ecoute = nullptr;
};

// The server's own gateway, each call made on the server thread.
class PasserelleDirecte : public SynchronisationRemoteGateway {
public:
    explicit PasserelleDirecte(ServicesServeurSync& serveur) : m_serveur(serveur) {}
    // Makes the call on the server thread and hands back the future it produced. `futur` starts as
    // an empty future and is assigned inside the lambda, so `executer` must not return early: the
    // lambda refers to this frame and to the caller's arguments. Only the making of the call is
    // waited for here; the future's result is left to the caller.
    template <typename F> auto surServeur(F&& f) -> decltype(f()) {
        decltype(f()) futur;
        m_serveur.thread().executer([&] { futur = f(); });
        return futur;
    }
    QFuture<SyncServerStatus> status(const SyncAuthContext& c) override {
        return surServeur([&] { return m_serveur.gateway().status(c); });
    }
    QFuture<SyncPushResult> push(const SyncPushBatch& b) override {
        return surServeur([&] { return m_serveur.gateway().push(b); });
    }
    QFuture<SyncPullResult> pull(const SyncAuthContext& c, const std::optional<QString>& cursor,
                                 std::optional<int> limit) override {
        return surServeur([&] { return m_serveur.gateway().pull(c, cursor, limit); });
    }
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& c, const SyncBootstrapPage& page) override {
        return surServeur([&] { return m_serveur.gateway().bootstrap(c, page); });
    }

private:
    ServicesServeurSync& m_serveur;
};

// A fresh device paired with that principal device: its own business database, its pinned
// client and the bootstrap over them.
struct Appareil {
    // The principal must be complete before this runs, since its endpoint, identity and credential
    // are copied into the pairing. `https` chooses the road the bootstrap takes: the pinned HTTPS
    // client, or direct calls on the server thread.
    Appareil(Principal& principal, int produits, bool https = true)
        : base(DatabaseLocation{dossier.path() + QStringLiteral("/app"),
                                dossier.path() + QStringLiteral("/default"), std::optional<QString>{}}) {
        LanClientPairing pairing;
        pairing.serverId = principal.identite.serverId;
        pairing.endpoint = principal.endpoint();
        pairing.certificateFingerprint = principal.identite.certificateFingerprint;
        // "poste" is the device the principal issued its credential for; the reference, the device
        // id and `auth` must all keep that same name.
        pairing.credentialReference = LanClientPairingStore::credentialReference(QStringLiteral("poste"));
        pairing.deviceId = QStringLiteral("poste");
        pairing.entrepriseId = 1;
        pairing.establishmentIds = {1};
        pairing.pairedAtUtc = QDateTime::currentDateTimeUtc();
        store.save(pairing, principal.credential);
        gateway = std::make_unique<HttpSynchronisationRemoteGateway>(
            principal.endpoint(), principal.identite.certificateFingerprint, principal.identite.serverId,
            store);
        serverId = principal.identite.serverId;
        // The direct road skips the listener and its authenticator, so the token that `auth` sends
        // has to be registered with the gateway by hand. The HTTPS client still exists in this
        // case, but the bootstrap is not given it.
        if (!https) {
            principal.serveur.gateway().registerToken(QStringLiteral("jeton-direct"), {1}, 1,
                                                      {{1, QStringLiteral("et-1")}}, 1, false);
            directe = std::make_unique<PasserelleDirecte>(principal.serveur);
        }
        // One transaction on the database's own worker writes all the local products. Their ids
        // begin with "d-", apart from the server's "p-" ones. With `produits` at 0 the loop does
        // nothing and the device starts without products of its own.
        base.worker().executer([&] {
            base.database()->transaction([&](DatabaseExecutor& t) {
                for (int i = 1; i <= produits; ++i)
                    t.execute(
                        QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, "
                                       "syncId, entrepriseId, etablissementId) VALUES (?, 'Divers', 500, "
                                       "800, 10, ?, 1, 1)"),
                        {QStringLiteral("Produit %1").arg(i), QStringLiteral("d-%1").arg(i)});
            });
        });
        // The bootstrap is given references to this object's members, and its `serverId` callback
        // holds `this`, so an `Appareil` must stay where it was built; the benchmarks keep it
        // behind a `unique_ptr`. The cast gives both arms of the choice the same base type, so a
        // reference to the chosen gateway is passed on.
        bootstrap =
            std::make_unique<SynchronisationBootstrapInitial>(SynchronisationBootstrapInitial::Dependances{
                .database = base,
                .gateway = directe ? static_cast<SynchronisationRemoteGateway&>(*directe) : *gateway,
                .entrants = entrants,
                .outbox = outbox,
                .autorisations = permis,
                .serverId = [this] { return serverId; },
                .verifierPortee = [] {}});
    }
    ~Appareil() { gateway->close(); }

    SyncAuthContext auth() const {
        // The token is empty over HTTPS, where the client has the pairing store to find its
        // credential in.
        return {directe ? QStringLiteral("jeton-direct") : QString(), QStringLiteral("poste"), 1, 1,
                std::nullopt};
    }

    // `dossier` comes before `base`, whose paths are made from it, and `bootstrap` comes last, so
    // it is destroyed before the database, gateways and outbox it refers to.
    QTemporaryDir dossier;
    DatabaseHelper base;
    ToutPermis permis;
    SynchronisationOutboxService outbox{base, permis};
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    LanClientPairingStore store{secrets, revision};
    std::unique_ptr<HttpSynchronisationRemoteGateway> gateway;
    std::unique_ptr<PasserelleDirecte> directe;
    Compteur entrants;
    QString serverId;
    std::unique_ptr<SynchronisationBootstrapInitial> bootstrap;
};

// Each iteration builds a new server and a new device, because a device that has already taken its
// snapshot is no longer meeting the server for the first time. Filling the tables, creating the
// identity and tearing down all happen with the clock paused.
void premierSnapshot(benchmark::State& state, int produits) {
    for (auto _ : state) {
        state.PauseTiming();
        auto principal = std::make_unique<Principal>(produits);
        auto appareil = std::make_unique<Appareil>(*principal, 0);
        state.ResumeTiming();
        bool pris = false;
        try {
            pris = appareil->bootstrap->tryInitialInboundSnapshot(appareil->auth(), false);
        } catch (const std::exception& e) {
            // A run marked as failed leaves no time in `ReleveRatios`, so its ratio line is not
            // printed. On return the device is destroyed before the principal, the reverse of
            // their creation.
            state.SkipWithError(e.what());
            return;
        }
        state.PauseTiming();
        if (!pris || appareil->entrants.total != produits)
            state.SkipWithError("the snapshot does not hold every product");
        // The device goes first: it may still hold a connection or a reference to the principal.
        appareil.reset();
        principal.reset();
        // The clock must be running again when the loop begins its next turn or ends.
        state.ResumeTiming();
    }
}

// The reverse direction: the server starts empty and the device holds the products. The last
// argument, false, selects the direct gateway. `uploadType` answers how many products it sent,
// which is compared with the number inserted.
void envoiProduits(benchmark::State& state, int produits) {
    for (auto _ : state) {
        state.PauseTiming();
        auto principal = std::make_unique<Principal>(0);
        auto appareil = std::make_unique<Appareil>(*principal, produits, false);
        state.ResumeTiming();
        qint64 envoyes = 0;
        try {
            envoyes = appareil->bootstrap->uploadType(appareil->auth(), QStringLiteral("product"));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.PauseTiming();
        if (envoyes != produits)
            state.SkipWithError("the upload does not carry every product");
        appareil.reset();
        principal.reset();
        state.ResumeTiming();
    }
}

void BM_PremierSnapshot100K(benchmark::State& state) {
    premierSnapshot(state, 100000);
}
void BM_PremierSnapshot10K(benchmark::State& state) {
    premierSnapshot(state, 10000);
}
void BM_EnvoiProduits100K(benchmark::State& state) {
    envoiProduits(state, 100000);
}
void BM_EnvoiProduits10K(benchmark::State& state) {
    envoiProduits(state, 10000);
}

} // namespace

// The iteration counts are fixed because the library would otherwise choose its own, and each turn
// rebuilds a whole shop. Times are kept per iteration, so one large run compares directly with
// three small ones.
BENCHMARK(BM_PremierSnapshot100K)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PremierSnapshot10K)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EnvoiProduits100K)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EnvoiProduits10K)->Unit(benchmark::kMillisecond)->Iterations(3);

ZELVAN_BANC_PRINCIPAL(sync_bootstrap_bench) {
    // Qt's sockets and event loops need the application object, so it is created before any
    // benchmark runs.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    // The names must match the benchmark functions exactly, or the lookup finds nothing and no
    // line is printed. Ten times the products at a linear cost gives about 10, for example 5 000
    // ms against 500 ms, so a goal of 12 leaves a fifth to spare. The goal is only printed: a
    // figure above it does not change the exit code.
    releve.ratio("sync_bootstrap_100k_vs_10k", "BM_PremierSnapshot100K", "BM_PremierSnapshot10K", "12");
    releve.ratio("sync_upload_100k_vs_10k", "BM_EnvoiProduits100K", "BM_EnvoiProduits10K", "12");
    return 0;
}
