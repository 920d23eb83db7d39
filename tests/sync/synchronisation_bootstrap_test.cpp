/*
 * Checks how a device first brings its data together with a principal device: what it uploads,
 * what it takes down, when it stops, and what it saves so that an interrupted run can go on. A
 * test writes rows into its database, runs the bootstrap on a second thread, then reads the pages
 * kept by the gateway, the changes handed to the incoming recorder, and the checkpoint, setting
 * and outbox rows. One test puts a real server over a temporary folder in place of the recording
 * gateway. The recordings grow through a whole test, so a test clears the pages before counting a
 * second upload, and queues its pull answers before the first pull.
 */
#include "core/database_worker.h"
#include "core/enterprise_context_service.h"
#include "core/permission_refusee_exception.h"
#include "core/settings_store.h"
#include "security/auth_session_notifier.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/sync_failure.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync/synchronisation_remote_gateway.h"
#include "sync_engine/application_changements_entrants.h"
#include "sync_engine/synchronisation_bootstrap_initial.h"
#include "sync_engine/synchronisation_bootstrap_items.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_service.h"
#include "sync_server/services_serveur_sync.h"

#include <QTemporaryDir>

#include <exception>
#include <gtest/gtest.h>
#include <thread>

using namespace zelvan;
using nlohmann::ordered_json;

namespace {

// The principal device as the upload sees it: it keeps every page, answers as told, and can
// stop answering at one page of one type.
class PasserelleEnregistreuse : public SynchronisationRemoteGateway {
public:
    // The answers of status and push are empty and leave no trace, because the assertions look at
    // bootstrap and pull calls.
    QFuture<SyncServerStatus> status(const SyncAuthContext&) override {
        return QtFuture::makeReadyFuture(SyncServerStatus{});
    }
    QFuture<SyncPushResult> push(const SyncPushBatch&) override {
        return QtFuture::makeReadyFuture(SyncPushResult{});
    }
    // Answers are matched to calls by position: the call is recorded first, so the number of
    // recorded cursors minus one is the index of its answer. The second call of a test gets
    // pulls[1], even if pulls was assigned after the first. Beyond the queued answers it gives a
    // default result with no changes.
    QFuture<SyncPullResult> pull(const SyncAuthContext&, const std::optional<QString>& cursor,
                                 std::optional<int>) override {
        // A request without a cursor asks for a snapshot. It is recorded under a visible marker so
        // that it cannot be confused with a real cursor in the list.
        curseursDemandes << cursor.value_or(QStringLiteral("<snapshot>"));
        const int n = static_cast<int>(curseursDemandes.size()) - 1;
        return QtFuture::makeReadyFuture(n < pulls.size() ? pulls[n] : SyncPullResult{});
    }
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext&, const SyncBootstrapPage& page) override {
        // The cut is thrown from the call itself, not carried by the future, and comes before the
        // page is recorded: a page that was cut never appears in pages.
        if (coupure && page.entityType == coupure->first && page.page == coupure->second) {
            // Disarmed before the throw, so the cut happens once and a second upload passes the
            // same page without the test having to reset anything.
            coupure.reset();
            throw SyncFailure(SyncFailureCategory::NetworkTransient, QStringLiteral("Réseau coupé."));
        }
        pages.push_back(page);
        // The page is accepted even when serverHasData is set. A conflict in these tests therefore
        // comes from the caller reading serverHasData, not from a refused page.
        return QtFuture::makeReadyFuture(
            SyncBootstrapResult{.accepted = true, .serverHasData = serverHasData});
    }

    // Returns copies in the order of arrival, so a result stays valid after pages is cleared for
    // the next upload.
    std::vector<SyncBootstrapPage> pagesDe(const QString& type) const {
        std::vector<SyncBootstrapPage> r;
        for (const auto& p : pages)
            if (p.entityType == type)
                r.push_back(p);
        return r;
    }

    std::vector<SyncBootstrapPage> pages;
    QList<SyncPullResult> pulls;
    QStringList curseursDemandes;
    bool serverHasData = false;
    // Entity type and zero-based page number at which the next matching call fails; empty when
    // nothing is to be cut.
    std::optional<std::pair<QString, qint64>> coupure;
};

// The principal device's own server over a data folder, each call made on its thread.
class PasserelleServeur : public SynchronisationRemoteGateway {
public:
    explicit PasserelleServeur(ServicesServeurSync& serveur) : m_serveur(serveur) {}
    // Runs f on the server's thread and brings its future back to the caller. The lambda writes a
    // local by reference, so this relies on executer returning after the lambda has run. The
    // future is handed over without waiting for it; the caller waits when it asks for the result.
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
    // A reference, not an owner: the server has to outlive this gateway, so a test declares the
    // server first.
    ServicesServeurSync& m_serveur;
};

// Takes the place of the step that writes incoming changes. It writes nothing to the database, so
// a test that pulls a snapshot checks these lists and not the product rows.
class EntrantsEnregistres : public ApplicationChangementsEntrants {
public:
    void appliquerPage(const SyncAuthContext&, const QList<SyncRemoteChange>& changements,
                       bool appliquerStock) override {
        pages << changements;
        stocks << appliquerStock;
    }
    QList<QList<SyncRemoteChange>> pages;
    // One flag for each entry of pages, at the same index: whether the caller asked for the stock
    // to be applied with that page.
    QList<bool> stocks;
};

// The helpers write their rows under entrepriseId 1 and etablissementId 1, the ids carried by
// auth. The two must stay equal, since items and checkpoints are looked up by these ids.
class BootstrapTest : public test::ModeleDatabaseTest {
protected:
    DatabaseConnection& db() { return base.db(); }

    // Returns the row id, while the other device knows the product by its syncId, "prd-" followed
    // by n. stockX2 is the stock counted in half units, so 8.5 goes with 17; left out, it is
    // stored as null.
    qint64 produit(int n, double stock = 10, const QVariant& stockX2 = {}) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, "
                           "stockX2, syncId, entrepriseId, etablissementId) VALUES (?, 'Divers', "
                           "100, 150, ?, ?, ?, 1, 1)"),
            {QStringLiteral("P%1").arg(n), stock, stockX2, QStringLiteral("prd-%1").arg(n)});
    }
    // Numbers the products from 0 in insertion order, so prd-200 is the 201st product, the first
    // one of page 4 when pages hold 50. A single transaction covers all the inserts.
    void produits(int n) {
        db().transaction([&](DatabaseExecutor& t) {
            for (int i = 0; i < n; ++i)
                t.execute(QStringLiteral(
                              "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, syncId, "
                              "entrepriseId, etablissementId) VALUES (?, 'Divers', 100, 150, 1, ?, 1, 1)"),
                          {QStringLiteral("P%1").arg(i), QStringLiteral("prd-%1").arg(i)});
        });
    }
    // Stores one sale with one line. The quantity is given twice, as an integer and in half units,
    // because the integer column cannot hold 1.5. The amounts are fixed and fit 1.5 units: 1.5 ×
    // 150 = 225 in sales, 1.5 × 100 = 150 in cost, leaving 75. They do not follow the quantity
    // passed in.
    qint64 vente(const QString& reference, qint64 produitId, int quantite, qint64 quantiteX2,
                 const QString& statut = QStringLiteral("VALIDE")) {
        const qint64 id = db().rawInsert(
            QStringLiteral(
                "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                "nombreArticles, modePaiement, reference, statut, dateAnnulation, entrepriseId, "
                "etablissementId) VALUES ('2027-01-10T10:00:00.000', 225, 150, 75, 1, 'ESPECES', ?, ?, "
                "?, 1, 1)"),
            {reference, statut,
             statut == QLatin1String("ANNULEE") ? QVariant(QStringLiteral("2027-01-11T09:00:00.000Z"))
                                                : QVariant()});
        db().execute(
            QStringLiteral("INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, "
                           "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne, quantiteX2) "
                           "VALUES (?, ?, 'P', ?, 100, 150, 225, 75, ?)"),
            {id, produitId, quantite, quantiteX2});
        return id;
    }
    // Writes straight into the outbox table, without going through the outbox service, so a test
    // chooses the status and payload itself. Returns the row id, which also serves as the limit
    // between events inside and outside an upload.
    qint64 evenement(const QString& type, const QString& entite, const QString& payload,
                     const QString& statut = QStringLiteral("pending")) {
        // Static, so the numbering goes on from one test to the next in the same process and no
        // two calls share an eventId.
        static int n = 0;
        ++n;
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
                "attemptCount, entrepriseId, etablissementId, localVersion, createdAtUtc, updatedAtUtc, "
                "sourceDeviceId) VALUES (?, ?, ?, 'create', ?, ?, 0, 1, 1, 1, "
                "'2027-01-01T00:00:00.000000Z', '2027-01-01T00:00:00.000000Z', 'dev')"),
            {QStringLiteral("ev-b-%1").arg(n), type, entite, payload, statut});
    }
    // Gives the saved progress of one type, or nothing when no upload of that type has been
    // started for this context.
    std::optional<SqlRow> checkpointDe(const QString& type) {
        return db().firstRow(
            QStringLiteral("SELECT * FROM sync_bootstrap_checkpoint WHERE entrepriseId = 1 AND "
                           "etablissementId = 1 AND entityType = ?"),
            {type});
    }
    // The sync thread's road: the bootstrap never runs on the thread that owns the test.
    template <typename F> void surThreadSync(F&& f) {
        // An exception that leaves a std::thread's function ends the process. It is kept here and
        // thrown again after the join, which lets the tests use EXPECT_THROW and catch as if the
        // call had been direct.
        std::exception_ptr echec;
        std::thread t([&] {
            try {
                f();
            } catch (...) {
                echec = std::current_exception();
            }
        });
        // The join comes before anything else is read: it makes the results written by f visible
        // to the test, and it is why the lambdas can capture locals by reference.
        t.join();
        if (echec)
            std::rethrow_exception(echec);
    }

    // The fields from here on are built in this order, and bootstrap is built from the four before
    // it and serverId. Moving it above them would hand it objects that do not exist yet.
    test::AutorisationsDeTest autorisations{{QStringLiteral("parametres.modifier")}};
    SynchronisationOutboxService outbox{base.helper(), autorisations};
    PasserelleEnregistreuse passerelle;
    EntrantsEnregistres entrants;
    QString serverId = QStringLiteral("srv-1");
    // The server id is given as a function reading the fixture's field, so a test can change or
    // clear serverId later and the same object sees the new value. The scope check does nothing
    // here.
    SynchronisationBootstrapInitial bootstrap{{.database = base.helper(),
                                               .gateway = passerelle,
                                               .entrants = entrants,
                                               .outbox = outbox,
                                               .autorisations = autorisations,
                                               .serverId = [this] { return serverId; },
                                               .verifierPortee = [] {}}};
    SyncAuthContext auth{.token = QStringLiteral("t"),
                         .deviceId = QStringLiteral("dev-a"),
                         .entrepriseId = 1,
                         .etablissementId = 1,
                         .userId = std::nullopt};
};

// A page shorter than fifty ends a type. A type whose count is a multiple of fifty therefore needs
// one more, empty page: 100 products go up as 50, 50 and 0. A type with no rows still sends one
// empty page, which tells the other side that it is finished.
TEST_F(BootstrapTest, EachTypeGoesUpInPagesOfFiftyEndingWithAShortPage) {
    struct Cas {
        int produits;
        std::vector<int> tailles;
    };
    for (const Cas& cas :
         {Cas{0, {0}}, Cas{49, {49}}, Cas{50, {50, 0}}, Cas{51, {50, 1}}, Cas{100, {50, 50, 0}}}) {
        // The rounds share one database and one gateway. Without emptying both, a round would find
        // the products and pages of the round before it. The completed checkpoints stay, and the
        // page check below shows that a new upload starts again from page 0 in spite of them.
        db().execute(QStringLiteral("DELETE FROM produits"));
        passerelle.pages.clear();
        produits(cas.produits);
        surThreadSync([&] { bootstrap.uploadInitial(auth); });
        const auto pages = passerelle.pagesDe(QStringLiteral("product"));
        std::vector<int> tailles;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            tailles.push_back(static_cast<int>(pages[i].items.size()));
            EXPECT_EQ(pages[i].page, static_cast<qint64>(i));
            EXPECT_EQ(pages[i].isLastPage, i + 1 == pages.size());
            // One session id covers all the pages of an upload of this type.
            EXPECT_EQ(pages[i].sessionId, pages[0].sessionId);
        }
        EXPECT_EQ(tailles, cas.tailles) << cas.produits;
        const auto c = checkpointDe(QStringLiteral("product"));
        ASSERT_TRUE(c) << cas.produits;
        EXPECT_EQ(c->value("status").toString(), QStringLiteral("completed"));
        // The saved page is the next one to send, not the last one sent: after pages 0, 1 and 2 it
        // is 3, the number of pages. The progress counts items, so it is 100 in that same case.
        EXPECT_EQ(c->value("page").toLongLong(), static_cast<qint64>(cas.tailles.size()));
        EXPECT_EQ(c->value("progress").toLongLong(), cas.produits);
        EXPECT_TRUE(c->value("sessionId").toString().startsWith(QStringLiteral("bootstrap-srv-1-dev-a-")));
    }
    // Every type went up, in its fixed order, and the context is bootstrapped for this server.
    QStringList ordre;
    // Pages of the same type that follow each other count once. If a type came back after another
    // one, it would be listed twice and the comparison would fail.
    for (const auto& p : passerelle.pages)
        if (ordre.isEmpty() || ordre.last() != p.entityType)
            ordre << p.entityType;
    EXPECT_EQ(ordre, SynchronisationBootstrapItems::types());
    // Pins the number of types. Comparing the order with types() alone would still pass if a type
    // were lost from that list.
    EXPECT_EQ(SynchronisationBootstrapItems::types().size(), 15);
    EXPECT_EQ(SettingsStore::lire(db(), QStringLiteral("synchronisation.bootstrap.server.1.1")), serverId);
}

// With 260 products, pages 0 to 4 hold 50 each and page 5 holds 10. The cut at page 4 leaves pages
// 0 to 3 accepted, so the checkpoint says page 4 and progress 200, and the second upload has 60
// products left, sent as 50 and 10.
TEST_F(BootstrapTest, AnInterruptedUploadResumesItsTypeAtTheSavedPageAndSession) {
    produits(260);
    passerelle.coupure = std::pair{QStringLiteral("product"), qint64(4)};
    EXPECT_THROW(surThreadSync([&] { bootstrap.uploadInitial(auth); }), SyncFailure);
    auto c = checkpointDe(QStringLiteral("product"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->value("page").toLongLong(), 4);
    EXPECT_EQ(c->value("progress").toLongLong(), 200);
    // The status stays "running" after the failure. Together with the saved page and session, it
    // tells the next upload where to go on.
    EXPECT_EQ(c->value("status").toString(), QStringLiteral("running"));
    const QString session = c->value("sessionId").toString();
    const QString sessionFournisseurs =
        checkpointDe(QStringLiteral("supplier"))->value("sessionId").toString();
    // The server id is written once the whole upload is through. Had it been written earlier, this
    // context would pass for bootstrapped with part of its data missing.
    EXPECT_FALSE(SettingsStore::lire(db(), QStringLiteral("synchronisation.bootstrap.server.1.1")));

    // Cleared so that the counts below cover the second upload alone.
    passerelle.pages.clear();
    surThreadSync([&] { bootstrap.uploadInitial(auth); });
    const auto reprises = passerelle.pagesDe(QStringLiteral("product"));
    ASSERT_EQ(reprises.size(), 2u);
    EXPECT_EQ(reprises[0].page, 4);
    EXPECT_EQ(reprises[0].sessionId, session);
    EXPECT_EQ(reprises[0].items.size(), 50u);
    // The resumed page holds the products after the first 200, none sent twice.
    EXPECT_EQ(reprises[0].items.front()["syncId"], "prd-200");
    EXPECT_EQ(reprises[1].items.size(), 10u);
    EXPECT_TRUE(reprises[1].isLastPage);
    // Types before it were completed: they go up again from page 0, under the interrupted
    // upload's own session, whose pages the principal device already holds. A new session
    // would make it read them as data it held before the upload, and refuse the rest.
    const auto fournisseurs = passerelle.pagesDe(QStringLiteral("supplier"));
    ASSERT_FALSE(fournisseurs.empty());
    EXPECT_EQ(fournisseurs[0].page, 0);
    EXPECT_EQ(fournisseurs[0].sessionId, sessionFournisseurs);
    EXPECT_EQ(fournisseurs[0].sessionId, session);
    c = checkpointDe(QStringLiteral("product"));
    EXPECT_EQ(c->value("status").toString(), QStringLiteral("completed"));
    // The progress goes on from the saved 200 instead of starting again at zero: 200 + 50 + 10.
    EXPECT_EQ(c->value("progress").toLongLong(), 260);
}

// Calls the item builder directly, without gateway or checkpoints, to look at the content of the
// items. One row can give several items, so the item count of a type is not its row count.
TEST_F(BootstrapTest, ItemsCarryHalfUnitsLotsAndCancellations) {
    const qint64 p = produit(1, 8.5, 17);
    const qint64 venteCredit = vente(QStringLiteral("VTE-1"), p, 2, 3);
    vente(QStringLiteral("VTE-2"), p, 1, 2, QStringLiteral("ANNULEE"));
    db().execute(
        QStringLiteral("INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, dateEntree, "
                       "prixAchat, dateCreation, dateModification, entrepriseId, etablissementId) VALUES "
                       "('lot-1', ?, 'L1', 4, '2027-01-05T00:00:00.000', 90, 'd', 'd', 1, 1)"),
        {p});
    // Marks the product as tracked by lots. The purchase line below stores no lot of its own: what
    // it has in common with lot-1 is the product, the day, the price of 90 and the quantity of 4.
    db().execute(QStringLiteral("UPDATE produits SET suiviLots = 1 WHERE id = ?"), {p});
    const qint64 achat = db().rawInsert(QStringLiteral(
        "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, reference, entrepriseId, "
        "etablissementId) VALUES ('2027-01-05T10:00:00.000', 360, 1, 'ACH-1', 1, 1)"));
    db().execute(QStringLiteral("INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, "
                                "prixAchatUnitaire, sousTotal, ancienStock, nouveauStock, ancienPrixAchat, "
                                "nouveauPrixAchatMoyen) VALUES (?, ?, 'P', 4, 90, 360, 0, 4, 0, 90)"),
                 {achat, p});
    const qint64 client =
        db().rawInsert(QStringLiteral("INSERT INTO clients (nom, telephone, syncId, dateCreation, "
                                      "entrepriseId, etablissementId) VALUES ('C', "
                                      "'1', 'cli-1', 'd', 1, 1)"));
    const qint64 creance = db().rawInsert(
        QStringLiteral("INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, "
                       "montantPaye, resteDu, statut, dateCreation, entrepriseId, etablissementId) VALUES "
                       "('CRE-1', ?, ?, 225, 0, 225, 'OUVERTE', 'd', 1, 1)"),
        {venteCredit, client});
    // The payment is stored already cancelled, as a single row with both a payment date d1 and a
    // cancellation date d2. That row has to come out as two items.
    db().execute(
        QStringLiteral("INSERT INTO paiements_creances (reference, creanceId, montant, modePaiement, "
                       "datePaiement, dateAnnulation, motifAnnulation, entrepriseId, etablissementId) "
                       "VALUES ('PCR-1', ?, 100, 'ESPECES', 'd1', 'd2', 'Erreur', 1, 1)"),
        {creance});

    std::vector<ordered_json> ventes, achats, creances, produitsLus;
    surThreadSync([&] {
        // The builder reads through the database's own executor, so the calls are made on the
        // database worker and not on the sync thread itself.
        base.helper().worker().executer([&] {
            DatabaseExecutor& x = *base.helper().database();
            ventes = SynchronisationBootstrapItems::items(x, QStringLiteral("saleAggregate"), 1, 1, 0);
            achats = SynchronisationBootstrapItems::items(x, QStringLiteral("purchaseAggregate"), 1, 1, 0);
            creances =
                SynchronisationBootstrapItems::items(x, QStringLiteral("receivableAggregate"), 1, 1, 0);
            produitsLus = SynchronisationBootstrapItems::items(x, QStringLiteral("product"), 1, 1, 0);
        });
    });
    // 1.5 units stored as an integer 2 with its twin 3: the twin is what travels.
    ASSERT_EQ(ventes.size(), 3u);
    EXPECT_EQ(ventes[0]["lines"][0]["quantiteX2"], 3);
    EXPECT_DOUBLE_EQ(ventes[0]["lines"][0]["quantite"].get<double>(), 1.5);
    // A cancelled sale goes up followed by its cancellation, dated by it.
    EXPECT_EQ(ventes[1]["aggregateSyncId"], "VTE-2");
    EXPECT_EQ(ventes[2]["action"], "cancellation");
    EXPECT_EQ(ventes[2]["originalAggregateSyncId"], "VTE-2");
    EXPECT_EQ(ventes[2]["dateVente"], "2027-01-11T09:00:00.000Z");
    // The lot-tracked purchase line names the lot it filled.
    ASSERT_EQ(achats.size(), 1u);
    ASSERT_TRUE(achats[0]["lines"][0].contains("lotAllocations"));
    EXPECT_EQ(achats[0]["lines"][0]["lotAllocations"][0]["lotSyncId"], "lot-1");
    EXPECT_DOUBLE_EQ(achats[0]["lines"][0]["lotAllocations"][0]["quantite"].get<double>(), 4.0);
    // The account, its payment, then the cancellation that compensates it.
    ASSERT_EQ(creances.size(), 3u);
    EXPECT_EQ(creances[0]["action"], "create");
    EXPECT_EQ(creances[1]["action"], "payment");
    EXPECT_EQ(creances[2]["action"], "paymentCancellation");
    EXPECT_EQ(creances[2]["compensatesPaymentSyncId"], "PCR-1");
    // The cancellation carries d2, the day it was made, and not d1, the day of the payment.
    EXPECT_EQ(creances[2]["paymentDate"], "d2");
    // The stock goes up exact, from its half-unit twin.
    ASSERT_EQ(produitsLus.size(), 1u);
    EXPECT_DOUBLE_EQ(produitsLus[0]["stock"].get<double>(), 8.5);
}

TEST_F(BootstrapTest, EventsBeforeTheFirstRunGoUpWithTheUploadAndAreNeverPushedAgain) {
    const qint64 p = produit(1, 7);
    vente(QStringLiteral("VTE-A"), p, 3, 6);
    const ordered_json payload = {
        {"action", "sale"}, {"lines", ordered_json::array({{{"productSyncId", "prd-1"}, {"quantite", 3}}})}};
    // The id of this event is kept because it is used twice: to read the event's status after the
    // upload, and as the limit passed in Options further down.
    const qint64 avant = evenement(QStringLiteral("saleAggregate"), QStringLiteral("VTE-A"),
                                   QString::fromStdString(payload.dump()));
    const qint64 securite =
        evenement(QStringLiteral("enterpriseSecurity"), QStringLiteral("1"), QStringLiteral("{}"));
    // Before the first run the pending events hold the device's own data: no snapshot
    // buries them, the upload carries them.
    surThreadSync([&] { bootstrap.ensureCurrentServerBootstrap(auth); });
    EXPECT_TRUE(passerelle.curseursDemandes.isEmpty());
    const auto ventes = passerelle.pagesDe(QStringLiteral("saleAggregate"));
    // The sale travels as an item of the upload although its event was still pending, and this is
    // what allows that event to be closed without being pushed.
    ASSERT_EQ(ventes.size(), 1u);
    ASSERT_EQ(ventes[0].items.size(), 1u);
    EXPECT_EQ(ventes[0].items[0]["reference"], "VTE-A");
    // The sale is inside the upload: the product's stock is not raised for it.
    EXPECT_DOUBLE_EQ(passerelle.pagesDe(QStringLiteral("product"))[0].items[0]["stock"].get<double>(), 7.0);
    const auto ev =
        db().firstRow(QStringLiteral("SELECT status, lastError FROM sync_outbox WHERE id = ?"), {avant});
    EXPECT_EQ(ev->value("status").toString(), QStringLiteral("synced"));
    EXPECT_EQ(ev->value("lastError").toString(), QStringLiteral("Inclus dans l’envoi initial."));
    // The security event is not part of what the pages carry, so it must stay pending and leave by
    // the usual road. Closing it with the others would lose it.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT status FROM sync_outbox WHERE id = ?"), {securite})->toString(),
        QStringLiteral("pending"));

    // A sale whose event came after the upload began travels with that event: out of the
    // pages, its quantity added back to the stock the product goes up with.
    std::vector<ordered_json> v, pr;
    surThreadSync([&] {
        base.helper().worker().executer([&] {
            DatabaseExecutor& x = *base.helper().database();
            // The option holds the id of the last event included in the upload. Events with a
            // higher id are left to travel by themselves.
            const SynchronisationBootstrapItems::Options o{avant};
            v = SynchronisationBootstrapItems::items(x, QStringLiteral("saleAggregate"), 1, 1, 0, o);
            pr = SynchronisationBootstrapItems::items(x, QStringLiteral("product"), 1, 1, 0, o);
            // The upload has just marked the sale event as synced, so no pending sale is left for
            // prd-1 and there is nothing to add back.
            EXPECT_DOUBLE_EQ(
                SynchronisationBootstrapItems::pendingSaleQuantity(x, QStringLiteral("prd-1"), 1, 1), 0.0);
        });
    });
    // No event came after the limit yet, so the sale is still taken into the pages.
    EXPECT_EQ(v.size(), 1u);
    // A cancellation works the other way round from a sale: it lowers the stock to send, because
    // its own event will give the units back. Here quantiteX2 is 1, so it counts for half a unit,
    // even though the integer quantity says 1.
    const ordered_json annulation = {
        {"action", "cancellation"},
        {"lines", ordered_json::array({{{"productSyncId", "prd-1"}, {"quantite", 1}, {"quantiteX2", 1}}})}};
    evenement(QStringLiteral("saleAggregate"), QStringLiteral("VTE-A"),
              QString::fromStdString(payload.dump()));
    evenement(QStringLiteral("saleAggregate"), QStringLiteral("ANN-X"),
              QString::fromStdString(annulation.dump()));
    surThreadSync([&] {
        base.helper().worker().executer([&] {
            DatabaseExecutor& x = *base.helper().database();
            const SynchronisationBootstrapItems::Options o{avant};
            v = SynchronisationBootstrapItems::items(x, QStringLiteral("saleAggregate"), 1, 1, 0, o);
            pr = SynchronisationBootstrapItems::items(x, QStringLiteral("product"), 1, 1, 0, o);
        });
    });
    // VTE-A now has a pending event after the limit. Sending the sale in a page as well would make
    // the principal device count it twice.
    EXPECT_TRUE(v.empty());
    ASSERT_EQ(pr.size(), 1u);
    // The stock sent is the one from before the late events: 7 in the table, plus the 3 sold,
    // minus the 0.5 returned, so 9.5. When the two events arrive, they bring it back to 7.
    EXPECT_DOUBLE_EQ(pr[0]["stock"].get<double>(), 7.0 + 3.0 - 0.5);
}

// The same answer from the principal device has two outcomes: uploadInitial stops with a conflict,
// while rapprocher goes on in spite of it, because there the user has chosen to join the two sets
// of data.
TEST_F(BootstrapTest, APrincipalDeviceWithDataAnswersConflictUnlessTheUserReconciles) {
    produit(1);
    passerelle.serverHasData = true;
    try {
        surThreadSync([&] { bootstrap.uploadInitial(auth); });
        // Reached when nothing was thrown. Without it, an upload that ignored the conflict would
        // pass this block unnoticed.
        ADD_FAILURE() << "no conflict";
    } catch (const SyncFailure& f) {
        EXPECT_EQ(f.category(), SyncFailureCategory::BusinessConflict);
        EXPECT_EQ(f.message(), SynchronisationBootstrapInitial::messageConflit());
        // The run reports it as a conflict to resolve; it does not pause synchronisation.
        EXPECT_EQ(SyncFailurePolicy::action(f.category()), SyncFailureAction::Conflict);
    }
    // The upload stops at the first answer that reports data, so a single page has left the
    // device, and the context is not marked as bootstrapped.
    EXPECT_EQ(passerelle.pages.size(), 1u);
    EXPECT_FALSE(SettingsStore::lire(db(), QStringLiteral("synchronisation.bootstrap.server.1.1")));

    // "Rapprocher": the upload goes through, then the principal device's data comes down.
    SyncRemoteChange change;
    change.entityType = QStringLiteral("product");
    change.entityId = QStringLiteral("prd-9");
    change.serverVersion = 1;
    // The failed upload made no pull, so the first pull of the reconciliation is call 0 and gets
    // this answer.
    passerelle.pulls = {SyncPullResult{.changes = {change},
                                       .cursor = QStringLiteral("7"),
                                       .securityRevision = std::nullopt,
                                       .hasMore = false}};
    surThreadSync([&] { bootstrap.rapprocher(auth); });
    // serverHasData is still true here. Reaching this type shows that the upload went past the
    // first page, where the previous attempt stopped.
    EXPECT_EQ(passerelle.pagesDe(QStringLiteral("payableAggregate")).size(), 1u);
    ASSERT_EQ(entrants.pages.size(), 1);
    // The page is handed over with the stock flag off.
    EXPECT_EQ(entrants.stocks, QList<bool>{false});
    EXPECT_EQ(SettingsStore::lire(db(), QStringLiteral("synchronisation.bootstrap.server.1.1")), serverId);
}

// This device has no pending events of its own, so it takes the snapshot down instead of
// uploading. Compare the test where a pending sale leads the same call to upload.
TEST_F(BootstrapTest, AFirstSnapshotIsPulledPageAfterPageAndTakenOnce) {
    SyncRemoteChange a;
    a.entityType = QStringLiteral("product");
    a.entityId = QStringLiteral("prd-1");
    a.serverVersion = 1;
    SyncRemoteChange b = a;
    b.entityId = QStringLiteral("prd-2");
    passerelle.pulls = {
        SyncPullResult{
            .changes = {a}, .cursor = QStringLiteral("1"), .securityRevision = std::nullopt, .hasMore = true},
        SyncPullResult{.changes = {b},
                       .cursor = QStringLiteral("2"),
                       .securityRevision = std::nullopt,
                       .hasMore = false}};
    surThreadSync([&] { bootstrap.ensureCurrentServerBootstrap(auth); });
    // The cursor of one answer is sent back in the next request: none at first, then "1". The
    // second answer has hasMore false, so its cursor "2" is not asked for.
    EXPECT_EQ(passerelle.curseursDemandes, (QStringList{QStringLiteral("<snapshot>"), QStringLiteral("1")}));
    ASSERT_EQ(entrants.pages.size(), 2);
    EXPECT_EQ(entrants.pages[1].front().entityId, QStringLiteral("prd-2"));
    EXPECT_EQ(entrants.stocks, (QList<bool>{false, false}));
    EXPECT_TRUE(passerelle.pages.empty());
    const auto etat =
        db().firstRow(QStringLiteral("SELECT * FROM sync_context_state WHERE entrepriseId = 1"));
    ASSERT_TRUE(etat);
    // The last cursor is saved although no page was asked for with it: it marks the point the
    // device has reached.
    EXPECT_EQ(etat->value("serverCursor").toString(), QStringLiteral("2"));
    EXPECT_FALSE(etat->value("lastSuccessAtUtc").toString().isEmpty());
    EXPECT_EQ(SettingsStore::lire(db(), QStringLiteral("synchronisation.bootstrap.server.1.1")), serverId);

    // Once a run has succeeded with this principal device, no snapshot is pulled again.
    surThreadSync([&] { bootstrap.ensureCurrentServerBootstrap(auth); });
    EXPECT_EQ(passerelle.curseursDemandes.size(), 2);
    // Without a paired principal device nothing is attempted.
    serverId.clear();
    surThreadSync([&] { bootstrap.ensureCurrentServerBootstrap(auth); });
    EXPECT_EQ(passerelle.curseursDemandes.size(), 2);
    EXPECT_TRUE(passerelle.pages.empty());
}

// Runs the same call against real server code, to check that what one device uploads in pages of
// fifty comes down whole to another one in pages of a different size.
TEST_F(BootstrapTest, AJoiningDeviceTakesThePrincipalDevicesSnapshotPageAfterPageFromItsServer) {
    // Locals are destroyed in reverse order: the server goes first, then its worker, and the
    // folder holding its data is removed last. Declaring the folder later would remove it under a
    // running server.
    QTemporaryDir dossier;
    DatabaseWorker workerServeur;
    ServicesServeurSync serveur(workerServeur, dossier.path());
    serveur.gateway().registerToken(QStringLiteral("jeton-hote"), {1}, 1, {{1, QStringLiteral("et-1")}}, 1,
                                    true);
    serveur.gateway().registerToken(QStringLiteral("jeton-b"), {1}, 1, {{1, QStringLiteral("et-1")}}, 1,
                                    false);
    PasserelleServeur reel(serveur);
    // The principal device's 1 120 products, given to its server as its own first upload.
    const SyncAuthContext hote{.token = QStringLiteral("jeton-hote"),
                               .deviceId = QStringLiteral("hote"),
                               .entrepriseId = 1,
                               .etablissementId = 1,
                               .userId = std::nullopt};
    // 1,120 products make 22 full pages, 1,100 products, and a last page, number 22, with the
    // remaining 20. This follows the upload's own page size and numbering.
    for (int page = 0; page < 23; ++page) {
        SyncBootstrapPage p{.sessionId = QStringLiteral("bootstrap-hote"),
                            .entityType = QStringLiteral("product"),
                            .page = page,
                            .isLastPage = page == 22,
                            .items = {},
                            .securityRevision = std::nullopt};
        for (int i = page * 50; i < std::min(1120, page * 50 + 50); ++i)
            p.items.push_back(
                {{"syncId", QStringLiteral("prd-%1").arg(i).toStdString()}, {"nom", "P"}, {"stock", i}});
        SyncBootstrapResult r;
        surThreadSync([&] { r = reel.bootstrap(hote, p).result(); });
        ASSERT_TRUE(r.accepted);
        // The session id is the same for all 23 pages, which is what keeps the server from taking
        // the pages it already received for data of its own.
        ASSERT_FALSE(r.serverHasData) << page;
    }

    SyncAuthContext b = auth;
    b.token = QStringLiteral("jeton-b");
    // A second bootstrap object with the real server as gateway and another server id. It shares
    // the fixture's database and incoming recorder, so the results are read in the same places as
    // in the other tests.
    SynchronisationBootstrapInitial joignant{{.database = base.helper(),
                                              .gateway = reel,
                                              .entrants = entrants,
                                              .outbox = outbox,
                                              .autorisations = autorisations,
                                              .serverId = [] { return QStringLiteral("srv-reel"); },
                                              .verifierPortee = [] {}}};
    surThreadSync([&] { joignant.ensureCurrentServerBootstrap(b); });
    ASSERT_EQ(entrants.pages.size(), 2);
    // The first page is full, and the second holds the 120 products left of 1,120.
    EXPECT_EQ(entrants.pages[0].size(), SynchronisationBootstrapInitial::limitePull);
    EXPECT_EQ(entrants.pages[1].size(), 120);
    EXPECT_EQ(entrants.stocks, (QList<bool>{false, false}));
    // A set, because the page sizes alone would also fit if a product came twice and another were
    // missing. 1,120 distinct ids rule that out.
    QSet<QString> ids;
    for (const auto& page : entrants.pages)
        for (const auto& c : page) {
            ids << c.entityId;
            // mid(4) drops "prd-", so prd-37 must come with a stock of 37.
            EXPECT_EQ(c.data.value(QStringLiteral("stock")).toInt(), c.entityId.mid(4).toInt())
                << c.entityId.toStdString();
        }
    EXPECT_EQ(ids.size(), 1120);
    // Nothing of the joining device went up: it took the snapshot instead.
    EXPECT_EQ(SettingsStore::lire(db(), QStringLiteral("synchronisation.bootstrap.server.1.1")),
              QStringLiteral("srv-reel"));
    // An upload leaves a checkpoint for the types it sends, so the lack of one shows that none was
    // started.
    EXPECT_FALSE(checkpointDe(QStringLiteral("enterprise")));
}

// The facade does not know the bootstrap: the work of reconciling is plugged in as a function.
// Until that is done, reconcilier throws instead of reporting a success with nothing done.
TEST_F(BootstrapTest, TheFacadeReconcilesThroughWhatTheRunPlugsInAndSaysHowItEnded) {
    AuthSessionNotifier session;
    test::HorlogeFixe horloge{QDateTime(QDate(2027, 1, 15), QTime(9, 0), Qt::LocalTime)};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    SynchronisationSettingsService reglages{[this](const QString& c) { return SettingsStore::lire(db(), c); },
                                            [this](const QString& c, const QString& v) {
                                                SettingsStore::ecrire(db(), c, v, QStringLiteral("d"));
                                            },
                                            autorisations, nullptr};
    SynchronisationService facade{base.helper(), contexte, reglages, [] { return QStringLiteral("dev-a"); }};
    EXPECT_THROW(facade.reconcilier(), SynchronisationHybrideException);

    QList<IssueSynchronisationMaintenant> issues;
    // Connected after the refused call above, so the list counts the two runs that follow and not
    // that refusal.
    QObject::connect(&facade, &SynchronisationService::runTermine,
                     [&](const IssueSynchronisationMaintenant& i) { issues << i; });
    produit(1);
    passerelle.serverHasData = true;
    // The plugged function moves the work to the second thread and waits for it, so reconcilier
    // returns when the reconciliation is over and the counts below can be read at once.
    facade.brancherRapprochement([&] { surThreadSync([&] { bootstrap.rapprocher(auth); }); });
    IssueSynchronisationMaintenant issue = facade.reconcilier();
    EXPECT_TRUE(issue.demarree);
    EXPECT_TRUE(issue.message.isEmpty());
    EXPECT_EQ(passerelle.pagesDe(QStringLiteral("product")).size(), 1u);
    // No pull answer was queued, so the gateway gives its default result and the download ends
    // after one request.
    EXPECT_EQ(passerelle.curseursDemandes.size(), 1);

    // A failure reaches the page as the presenter's sentence, never as the error's own text.
    facade.brancherRapprochement(
        [] { throw SyncFailure(SyncFailureCategory::ServerUnavailable, QStringLiteral("x")); });
    // The exception does not leave reconcilier: it comes back as a message in the result.
    issue = facade.reconcilier();
    EXPECT_FALSE(issue.message.isEmpty());
    EXPECT_NE(issue.message, QStringLiteral("x"));
    // The failed run is announced by the signal just like the successful one, so a listener also
    // learns that it has ended.
    EXPECT_EQ(issues.size(), 2);
}

// The two conditions are tested one at a time: first the right is held and the mode is missing,
// then the mode is set and the right is taken away. These checks belong to bootstrapInitial; other
// tests call uploadInitial without setting a mode, and it goes through.
TEST_F(BootstrapTest, TheExplicitUploadAsksForTheSettingsRightAndTheHybrideMode) {
    const QString cle = QStringLiteral("synchronisation.mode.1.1");
    try {
        surThreadSync([&] { bootstrap.bootstrapInitial(auth); });
        ADD_FAILURE() << "uploaded outside hybride mode";
    } catch (const SynchronisationHybrideException& e) {
        EXPECT_EQ(e.message(), SynchronisationBootstrapInitial::messageModeHybride());
    }
    SettingsStore::ecrire(db(), cle, QStringLiteral("hybride"), QStringLiteral("d"));
    autorisations.retirer(QStringLiteral("parametres.modifier"));
    EXPECT_THROW(surThreadSync([&] { bootstrap.bootstrapInitial(auth); }), PermissionRefuseeException);
    // Checked after both refusals: each of them has to come before the first page is sent.
    EXPECT_TRUE(passerelle.pages.empty());
    autorisations.accorder(QStringLiteral("parametres.modifier"));
    surThreadSync([&] { bootstrap.bootstrapInitial(auth); });
    EXPECT_EQ(passerelle.pagesDe(QStringLiteral("payableAggregate")).size(), 1u);
}

// The event and the conflict describe the same sale, by entity type and id. Both rows have to
// change: the event goes back to pending so that it can be sent again, and the conflict is closed
// so that it no longer waits for the user.
TEST_F(BootstrapTest, MissingReferenceConflictsTurnBackIntoPendingEventsAfterTheUpload) {
    // Starts in "error", the state from which the call has to bring it back; an event already
    // pending would prove nothing.
    const qint64 ev = evenement(QStringLiteral("saleAggregate"), QStringLiteral("VTE-Z"),
                                QStringLiteral("{}"), QStringLiteral("error"));
    db().execute(
        QStringLiteral("INSERT INTO sync_conflicts (entityType, entityId, localVersion, serverVersion, "
                       "localData, serverData, detectedAtUtc, status, entrepriseId, etablissementId) VALUES "
                       "('saleAggregate', 'VTE-Z', 1, 0, '{}', 'Produit introuvable.', 'd', 'open', 1, 1)"));
    surThreadSync([&] { bootstrap.makeMissingReferenceConflictsRetryable(1, 1); });
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT status FROM sync_outbox WHERE id = ?"), {ev})->toString(),
              QStringLiteral("pending"));
    // No filter is needed, as the conflict inserted above is the one this test works with.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT status FROM sync_conflicts"))->toString(),
              QStringLiteral("resolved"));
}

} // namespace
