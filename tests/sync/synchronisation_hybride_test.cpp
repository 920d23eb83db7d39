/*
 * Runs the hybrid synchronisation service from end to end against a scripted gateway and a test
 * database, then reads the outcome back with SQL. A test queues local events through the outbox,
 * sets the gateway's answers and pages, calls synchroniserMaintenant() and checks counters,
 * recorded requests and the outbox, entity state, conflict and context rows. The service and the
 * outbox share the fixture's database and clock, so claims lapse when a test advances that clock.
 * Answers and flags changed on the fixture between two runs take effect in a service that already
 * exists. Later tests settle conflicts through keepServer and keepLocal, or swap the projection
 * lookup to record what reaches an entity type's owner.
 */
#include "core/enterprise_context_service.h"
#include "core/settings_store.h"
#include "customers/projection_clients.h"
#include "security/auth_session_notifier.h"
#include "support/aleatoire_scripte.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "support/vfs_de_panne.h"
#include "sync/sync_failure.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync/synchronisation_remote_gateway.h"
#include "sync_engine/synchronisation_hybride_service.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_service.h"
#include "sync_engine/synchronisation_statut.h"

#include <QPromise>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Runs the work on the calling thread and hands back a future that is already finished. The
// gateway's answers are therefore computed inside the call that asks for them, which keeps the
// tests deterministic and lets the lambdas capture locals and `this` without outliving them.
template <typename T> QFuture<T> pret(std::function<T()> travail) {
    QPromise<T> promesse;
    promesse.start();
    try {
        promesse.addResult(travail());
    } catch (...) {
        // The exception travels inside the future and is thrown again where the result is read, as
        // the failure of a truly asynchronous request would be. The service thus meets a failed
        // push through the same path as a successful one.
        promesse.setException(std::current_exception());
    }
    // A QPromise destroyed before finish() cancels its future, so both the result path and the
    // exception path must come through here.
    promesse.finish();
    return promesse.future();
}

// The principal device as the run sees it: answers set by the test, requests recorded.
class PasserelleScriptee : public SynchronisationRemoteGateway {
public:
    QFuture<SyncServerStatus> status(const SyncAuthContext&) override {
        return pret<SyncServerStatus>([this] {
            // The hook runs in the middle of a run, on the run's own stack, which lets a test
            // start a second run or raise the cancel flag at that exact point. An exception it
            // lets out would become the failure of the status request itself.
            if (pendantStatut)
                pendantStatut();
            return statut;
        });
    }
    QFuture<SyncPushResult> push(const SyncPushBatch& lot) override {
        // Recorded before the answer is worked out, so a push that fails still counts: one failed
        // push followed by one successful push leaves two entries in lots.
        lots << lot;
        return pret<SyncPushResult>([this] {
            // A set failure wins over reponse. Neither is used up by a push, so the same failure
            // or answer comes back until the test resets or replaces it.
            if (echecPush)
                throw *echecPush;
            return reponse;
        });
    }
    QFuture<SyncPullResult> pull(const SyncAuthContext&, const std::optional<QString>& curseur,
                                 std::optional<int> limite) override {
        // The marker tells a pull made without a cursor from one made with a cursor, so a test can
        // see where paging started.
        curseurs << curseur.value_or(QStringLiteral("<aucun>"));
        limites << limite.value_or(0);
        return pret<SyncPullResult>([this] {
            // Pages are consumed from the front. Once they run out a default page is returned,
            // which carries no change and ends the paging, so a run with nothing scripted makes a
            // single pull.
            SyncPullResult page = pages.isEmpty() ? SyncPullResult{} : pages.takeFirst();
            return page;
        });
    }
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext&, const SyncBootstrapPage&) override {
        return pret<SyncBootstrapResult>([] { return SyncBootstrapResult{}; });
    }

    SyncServerStatus statut{std::nullopt, true, std::nullopt};
    SyncPushResult reponse;
    std::optional<SyncFailure> echecPush;
    QList<SyncPullResult> pages;
    QList<SyncPushBatch> lots;
    QStringList curseurs;
    QList<int> limites;
    std::function<void()> pendantStatut;
};

// Builds a pulled customer change. The id goes in twice, as the entity's id and as syncId in the
// data, and the tests find the customer row again by that syncId.
SyncRemoteChange client(const QString& id, const QString& nom, qint64 version) {
    SyncRemoteChange c;
    c.entityType = QStringLiteral("client");
    c.entityId = id;
    c.serverVersion = version;
    c.data = {{QStringLiteral("syncId"), id}, {QStringLiteral("nom"), nom}};
    return c;
}

// Fixture for company 1 and establishment 1, with hybrid mode switched on before each test. It
// owns the collaborators the service works with, so a service is built inside the test body and is
// gone before they are destroyed.
class SynchronisationHybride : public test::ModeleDatabaseTest {
protected:
    void SetUp() override {
        // The key ends in 1.1, the same pair that clientLocal writes its rows and events under.
        // Without this setting a run would not be in hybrid mode and would not reach the gateway.
        SettingsStore::ecrire(db(), QStringLiteral("synchronisation.mode.1.1"), QStringLiteral("hybride"),
                              QStringLiteral("d"));
        contexte.charger();
    }
    DatabaseConnection& db() { return base.db(); }
    qint64 n(const QString& sql, const QVariantList& a = {}) { return db().scalar(sql, a)->toLongLong(); }
    // A missing row reads as a null QVariant, just as a NULL column does. A check with isNull()
    // therefore means something only when another check shows that the row exists.
    QVariant v(const QString& sql, const QVariantList& a = {}) {
        return db().scalar(sql, a).value_or(QVariant());
    }

    // A customer written on this device, with its outbox event.
    QString clientLocal(const QString& syncId, const QString& nom) {
        QString eventId;
        // The customer row and its event are written in one transaction, through the same
        // executor, so neither can exist without the other. The event id is taken out by reference
        // because the tests script the server's answers by that id.
        db().transaction([&](DatabaseExecutor& t) {
            t.execute(
                QStringLiteral(
                    "INSERT INTO clients (nom, syncId, entrepriseId, etablissementId) VALUES (?, ?, 1, 1)"),
                {nom, syncId});
            eventId = *outbox.enqueue(
                syncId, QStringLiteral("client"), 1, 1, t, SyncOperation::Update,
                QVariantMap{{QStringLiteral("syncId"), syncId}, {QStringLiteral("nom"), nom}});
        });
        return eventId;
    }

    // The values are positional, so their order must follow the order of the fields in
    // Collaborateurs. The callables capture `this` and read the fixture when they are called, not
    // when the service is built. A test that needs another projection lookup replaces that one
    // field before moving the structure into the service.
    SynchronisationHybrideService::Collaborateurs collaborateurs() {
        return {contexte,
                QStringLiteral("serveur-1"),
                base.helper(),
                [] { return QStringLiteral("appareil-b"); },
                [this] {
                    // Cancellation reaches the run as an exception thrown out of this check, so a
                    // flag raised halfway takes effect the next time the run calls it.
                    if (annule)
                        throw SyncRunCancelled();
                },
                passerelle,
                acces,
                reglages,
                outbox,
                [] { return QStringLiteral("jeton-secret-abcdef"); },
                [] { return std::optional<qint64>(1); },
                autorisations,
                horloge,
                [this](const QString& type) -> ProjectionEntrante* {
                    // A type without a projection yields nullptr; here customers alone have one,
                    // and the aggregate tests supply their own lookup.
                    return type == QLatin1String("client") ? &clients : nullptr;
                },
                {},
                {}};
    }

    // Members are built in declaration order: contexte takes session and horloge, and outbox takes
    // autorisations, horloge and aleatoire. Those must stay declared above the members that are
    // handed them.
    AuthSessionNotifier session;
    test::HorlogeFixe horloge{QDateTime(QDate(2027, 1, 15), QTime(9, 0), Qt::UTC)};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    // Grants the permission that conflicts() asks for; one test withdraws it to see the call
    // refused.
    test::AutorisationsDeTest autorisations{{QStringLiteral("parametres.modifier")}};
    SynchronisationSettingsService reglages{[this](const QString& c) { return SettingsStore::lire(db(), c); },
                                            [this](const QString& c, const QString& val) {
                                                SettingsStore::ecrire(db(), c, val, QStringLiteral("d"));
                                            },
                                            autorisations};
    AuthResult utilisateur = test::sessionDeTest(1, {1});
    SynchronisationRuntimeAccessService acces{[this] { return std::optional<AuthResult>(utilisateur); }};
    // The queue's clock is the run's: a retry time is read against the same clock it was set by.
    test::AleatoireScripte aleatoire;
    SynchronisationOutboxService outbox{base.helper(), autorisations, horloge, aleatoire};
    PasserelleScriptee passerelle;
    ProjectionClients clients;
    bool annule = false;
};

// Overwrites the hybrid mode that SetUp stored. The empty cursor list shows that no pull was made,
// and the empty context table shows that the attempt itself left no trace.
TEST_F(SynchronisationHybride, LocalModeReturnsTheZeroResultAndWritesNothing) {
    SettingsStore::ecrire(db(), QStringLiteral("synchronisation.mode.1.1"), QStringLiteral("local"), "d");
    SynchronisationHybrideService service(collaborateurs());
    const SynchronisationRunResult r = service.synchroniserMaintenant();
    EXPECT_EQ(r.acceptedCount + r.rejectedCount + r.conflictCount + r.receivedCount, 0);
    EXPECT_TRUE(passerelle.curseurs.isEmpty());
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM sync_context_state")), 0);
}

TEST_F(SynchronisationHybride, ARunRecordsEachAnswerThenPullsPageAfterPageAndKeepsTheLastCursor) {
    const QString accepte = clientLocal(QStringLiteral("C1"), QStringLiteral("Awa"));
    const QString rejete = clientLocal(QStringLiteral("C2"), QStringLiteral("Binta"));
    const QString conteste = clientLocal(QStringLiteral("C3"), QStringLiteral("Coumba"));
    // The second answer names an event this device does not hold. It is still counted, which is
    // why acceptedCount is 2 with one real acceptance, and it must not stop the answers after it
    // from being recorded.
    passerelle.reponse.accepted = {{accepte, 5, std::nullopt}, {QStringLiteral("inconnu"), 9, std::nullopt}};
    // Both optional fields are left empty, so the error text checked below is the service's own
    // default and not something the server sent.
    passerelle.reponse.rejected = {{rejete, std::nullopt, std::nullopt}};
    // The conflict carries the server's version, 2, and the server's copy as JSON. That version
    // ends up in the open conflict row for C3.
    passerelle.reponse.conflicts = {
        {conteste, 2, QStringLiteral("{\"nom\":\"Coumba S\",\"syncId\":\"C3\"}")}};
    SyncPullResult p1;
    p1.changes = {client(QStringLiteral("C9"), QStringLiteral("Dior"), 1)};
    p1.cursor = QStringLiteral("c-1");
    // hasMore on the first page is what triggers the second pull, made with that page's cursor:
    // the gateway sees no cursor, then c-1. The second page leaves hasMore at its default, so
    // paging stops there and c-2 is the cursor that is stored.
    p1.hasMore = true;
    SyncPullResult p2;
    p2.changes = {client(QStringLiteral("C8"), QStringLiteral("Eyenga"), 1)};
    p2.cursor = QStringLiteral("c-2");
    passerelle.pages = {p1, p2};

    SynchronisationHybrideService service(collaborateurs());
    const SynchronisationRunResult r = service.synchroniserMaintenant();
    EXPECT_EQ(r.acceptedCount, 2);
    EXPECT_EQ(r.rejectedCount, 1);
    EXPECT_EQ(r.conflictCount, 1);
    // The count runs across pages: one change from c-1 and one from c-2.
    EXPECT_EQ(r.receivedCount, 2);
    ASSERT_EQ(passerelle.lots.size(), 1);
    EXPECT_EQ(passerelle.lots[0].events.size(), 3);
    EXPECT_EQ(passerelle.lots[0].context.token, QStringLiteral("jeton-secret-abcdef"));
    EXPECT_EQ(passerelle.curseurs, (QStringList{"<aucun>", "c-1"}));

    EXPECT_EQ(v(QStringLiteral("SELECT status FROM sync_outbox WHERE eventId = ?"), {accepte}).toString(),
              "synced");
    // The version given with the acceptance, 5, becomes the server version this device knows for
    // C1.
    EXPECT_EQ(n(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE entityId = 'C1'")), 5);
    EXPECT_EQ(v(QStringLiteral("SELECT lastError FROM sync_outbox WHERE eventId = ?"), {rejete}).toString(),
              QStringLiteral("contractPermanent: Événement rejeté."));
    EXPECT_EQ(v(QStringLiteral("SELECT status FROM sync_outbox WHERE eventId = ?"), {conteste}).toString(),
              "error");
    EXPECT_EQ(v(QStringLiteral("SELECT lastError FROM sync_outbox WHERE eventId = ?"), {conteste}).toString(),
              QStringLiteral("Conflit de version serveur."));
    // Without a retry time the event is not picked up again by later runs; it waits until someone
    // settles the conflict. The status check above proves that the row exists, so the null here is
    // a real NULL.
    EXPECT_TRUE(
        v(QStringLiteral("SELECT nextRetryAtUtc FROM sync_outbox WHERE eventId = ?"), {conteste}).isNull());
    EXPECT_EQ(n(QStringLiteral(
                  "SELECT serverVersion FROM sync_conflicts WHERE status = 'open' AND entityId = 'C3'")),
              2);

    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM clients WHERE syncId IN ('C8', 'C9')")), 2);
    const auto etat = db().firstRow(QStringLiteral("SELECT * FROM sync_context_state"));
    ASSERT_TRUE(etat);
    EXPECT_EQ(etat->value(QStringLiteral("serverCursor")).toString(), QStringLiteral("c-2"));
    EXPECT_EQ(etat->value(QStringLiteral("serverId")).toString(), QStringLiteral("serveur-1"));
    EXPECT_EQ(etat->value(QStringLiteral("serverAvailable")).toLongLong(), 1);
    EXPECT_TRUE(etat->value(QStringLiteral("lastError")).isNull());
    // A successful run stamps both columns with the same time, whereas a failed one leaves the
    // last success where it was.
    EXPECT_EQ(etat->value(QStringLiteral("lastSuccessAtUtc")), etat->value(QStringLiteral("lastSyncAtUtc")));

    // The conflicted event is not claimed again; the next pull starts after the stored cursor.
    service.synchroniserMaintenant();
    EXPECT_EQ(passerelle.lots.size(), 1) << "nothing left to push";
    EXPECT_EQ(passerelle.curseurs.last(), QStringLiteral("c-2"));
}

// A failed push leaves its events waiting for a retry; the next run that reaches the server sends
// them at once, before their retry time, so that a success after a failure shows as one (the
// events were once left in error behind a successful run, the status still "Attention requise").
TEST_F(SynchronisationHybride, AFailedPushMarksEveryClaimedEventAndTheNextRunThatReachesTheServerSendsThem) {
    // Starts from a context that has already synchronised, so the checks after the failure can
    // tell a value left alone from one that was never set. The text 'hier' is a mere marker,
    // compared as a string.
    db().execute(QStringLiteral(
        "INSERT INTO sync_context_state (entrepriseId, etablissementId, serverId, serverCursor, "
        "lastSuccessAtUtc, serverAvailable) VALUES (1, 1, 'serveur-1', 'c-7', 'hier', 1)"));
    const QString a = clientLocal(QStringLiteral("C1"), QStringLiteral("Awa"));
    const QString b = clientLocal(QStringLiteral("C2"), QStringLiteral("Binta"));
    // The message contains the very token that collaborateurs() hands out. The checks below look
    // for it in the outbox and in the context state, because an error text that is stored must not
    // carry the credential with it.
    passerelle.echecPush =
        SyncFailure(SyncFailureCategory::Timeout,
                    QStringLiteral("Délai dépassé (Authorization: Bearer jeton-secret-abcdef)"));
    SynchronisationHybrideService service(collaborateurs());
    EXPECT_THROW(service.synchroniserMaintenant(), SyncFailure);
    for (const QString& id : {a, b}) {
        EXPECT_EQ(v(QStringLiteral("SELECT status FROM sync_outbox WHERE eventId = ?"), {id}).toString(),
                  "error");
        // The retry time is what separates a passing failure from a refusal or a conflict, which
        // are also in error but have none.
        EXPECT_FALSE(
            v(QStringLiteral("SELECT nextRetryAtUtc FROM sync_outbox WHERE eventId = ?"), {id}).isNull());
        EXPECT_FALSE(v(QStringLiteral("SELECT lastError FROM sync_outbox WHERE eventId = ?"), {id})
                         .toString()
                         .contains(QStringLiteral("jeton-secret")));
    }
    const auto etat = *db().firstRow(QStringLiteral("SELECT * FROM sync_context_state"));
    // The failure marks the server as unavailable yet keeps cursor c-7 and the last success.
    // Losing the cursor would make the next pull start from the beginning.
    EXPECT_EQ(etat.value(QStringLiteral("serverAvailable")).toLongLong(), 0);
    EXPECT_EQ(etat.value(QStringLiteral("serverCursor")).toString(), QStringLiteral("c-7"));
    EXPECT_EQ(etat.value(QStringLiteral("lastSuccessAtUtc")).toString(), QStringLiteral("hier"));
    EXPECT_FALSE(etat.value(QStringLiteral("lastError")).isNull());
    EXPECT_FALSE(etat.value(QStringLiteral("lastError")).toString().contains(QStringLiteral("jeton-secret")));
    EXPECT_TRUE(passerelle.curseurs.isEmpty()) << "no pull after a failed push";

    // The server is back at once, well before the events' retry time.
    passerelle.echecPush.reset();
    passerelle.reponse.accepted = {{a, 1, std::nullopt}, {b, 1, std::nullopt}};
    const SynchronisationRunResult r = service.synchroniserMaintenant();
    EXPECT_EQ(r.acceptedCount, 2);
    // The first batch is the failed push, recorded before it threw. The second holds the same two
    // events, although the clock has not moved since the failure.
    ASSERT_EQ(passerelle.lots.size(), 2);
    EXPECT_EQ(passerelle.lots[1].events.size(), 2);
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE status = 'synced'")), 2);
    const auto apres = *db().firstRow(QStringLiteral("SELECT * FROM sync_context_state"));
    EXPECT_EQ(apres.value(QStringLiteral("serverAvailable")).toLongLong(), 1);
    EXPECT_TRUE(apres.value(QStringLiteral("lastError")).isNull());
    EXPECT_EQ(apres.value(QStringLiteral("lastSuccessAtUtc")), apres.value(QStringLiteral("lastSyncAtUtc")));
    // The facade is a separate object that reads the same database, so it sees the state the run
    // stored and not anything the service holds in memory. One event still in error would show up
    // in its count.
    SynchronisationService facade(base.helper(), contexte, reglages,
                                  [] { return QStringLiteral("appareil-b"); });
    const EtatSynchronisation lu = facade.etatActuel();
    EXPECT_EQ(lu.evenementsEnErreur, 0);
    EXPECT_EQ(
        SynchronisationUxProjection::statut(LanSyncConnectivityState::Synchronized, horloge.maintenant(), lu),
        StatutSynchronisationUx::Synchronise);
}

namespace {

// The same, on a file layer that fails the disk the way the test asks.
class SynchronisationHybrideSurDisque : public SynchronisationHybride {
protected:
    // It exists before SetUp() runs, since gtest calls SetUp() on a fixture that is fully
    // constructed.
    test::VfsDePanne disque;
};

} // namespace

// A run's own writes (the push's answers, the pulled slices, the context's state and cursor) do
// not wait for the disk: a lost one is pushed or pulled again. The connection keeps its own
// setting for the till's writes afterwards.
TEST_F(SynchronisationHybrideSurDisque, ARunsOwnWritesNeverWaitForTheDiskAndTheTillsKeepTheirSetting) {
    const QString a = clientLocal(QStringLiteral("C1"), QStringLiteral("Awa"));
    // Read before the run so that the last check can compare with the connection's own value,
    // whatever it is, instead of assuming one.
    const qint64 reglage = n(QStringLiteral("PRAGMA synchronous"));
    passerelle.reponse.accepted = {{a, 1, std::nullopt}};
    SyncPullResult page;
    page.changes = {client(QStringLiteral("C9"), QStringLiteral("Dior"), 1)};
    page.cursor = QStringLiteral("c-1");
    passerelle.pages = {page};
    SynchronisationHybrideService service(collaborateurs());
    // Any sync of the log from here fails the commit that asks for it.
    disque.echouerSyncJournal(1000);
    EXPECT_NO_THROW(service.synchroniserMaintenant());
    disque.echouerSyncJournal(0);
    EXPECT_EQ(disque.pannesDonnees(), 0);
    EXPECT_EQ(v(QStringLiteral("SELECT status FROM sync_outbox WHERE eventId = ?"), {a}).toString(),
              "synced");
    EXPECT_EQ(v(QStringLiteral("SELECT serverCursor FROM sync_context_state")).toString(),
              QStringLiteral("c-1"));
    // A run that lowered the setting and did not put it back would leave the later writes on this
    // connection less durable without any error to show for it.
    EXPECT_EQ(n(QStringLiteral("PRAGMA synchronous")), reglage);
}

// A refused event and a conflicted one have no retry time: a run that reaches the server leaves
// them where they are.
TEST_F(SynchronisationHybride, ARunThatReachesTheServerLeavesRefusedAndConflictedEventsAlone) {
    const QString rejete = clientLocal(QStringLiteral("C1"), QStringLiteral("Awa"));
    const QString conteste = clientLocal(QStringLiteral("C2"), QStringLiteral("Binta"));
    passerelle.reponse.rejected = {{rejete, std::nullopt, std::nullopt}};
    passerelle.reponse.conflicts = {{conteste, 2, QStringLiteral("{}")}};
    SynchronisationHybrideService service(collaborateurs());
    service.synchroniserMaintenant();
    // The old answers are cleared so that the second run has nothing to record. Had either event
    // been claimed again, a second batch would appear in lots.
    passerelle.reponse = {};
    service.synchroniserMaintenant();
    EXPECT_EQ(passerelle.lots.size(), 1) << "nothing claimed again";
    // The two rows are the refused event and the conflicted one: both in error, both without a
    // retry time.
    EXPECT_EQ(
        n(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE status = 'error' AND nextRetryAtUtc IS "
                         "NULL")),
        2);
}

TEST_F(SynchronisationHybride, APushsAnswersAreRecordedTogetherOrTheBatchIsClaimedAndAnsweredAgain) {
    const QString accepte = clientLocal(QStringLiteral("C1"), QStringLiteral("Awa"));
    const QString rejete = clientLocal(QStringLiteral("C2"), QStringLiteral("Binta"));
    const QString conteste = clientLocal(QStringLiteral("C3"), QStringLiteral("Coumba"));
    passerelle.reponse.accepted = {{accepte, 5, std::nullopt}};
    passerelle.reponse.rejected = {{rejete, std::nullopt, std::nullopt}};
    passerelle.reponse.conflicts = {
        {conteste, 2, QStringLiteral("{\"nom\":\"Coumba S\",\"syncId\":\"C3\"}")}};
    // The last answer cannot be written: none of the batch's is.
    db().execute(QStringLiteral("CREATE TRIGGER refus_conflit BEFORE INSERT ON sync_conflicts BEGIN "
                                "SELECT RAISE(ABORT, 'disque plein'); END"));
    // The trigger makes the insert into sync_conflicts fail, while the acceptance and the
    // rejection could have been written on their own. Recording the three together means that this
    // one failure takes the other two back with it.
    SynchronisationHybrideService service(collaborateurs());
    EXPECT_ANY_THROW(service.synchroniserMaintenant());
    // The claim was committed apart from the answers, so it survives their rollback: the three
    // events stay in 'processing' and are neither synced nor in error. The empty entity state
    // confirms that the acceptance of C1 was undone.
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE status = 'processing'")), 3);
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM sync_entity_state")), 0);
    EXPECT_TRUE(passerelle.curseurs.isEmpty()) << "no pull after answers that were not recorded";

    // Once the claim has lapsed the same events go again, and the server's answers, the same
    // for events it already holds, are recorded.
    db().execute(QStringLiteral("DROP TRIGGER refus_conflit"));
    // Goes one step beyond delaiReprise, so the claim is past its term and not exactly at it. This
    // is what lets events stuck in 'processing' be claimed a second time.
    horloge.avancer((SynchronisationOutboxService::delaiReprise + 1) * 1000000);
    const SynchronisationRunResult r = service.synchroniserMaintenant();
    EXPECT_EQ(r.acceptedCount + r.rejectedCount + r.conflictCount, 3);
    ASSERT_EQ(passerelle.lots.size(), 2);
    EXPECT_EQ(passerelle.lots[1].events.size(), 3);
    EXPECT_EQ(v(QStringLiteral("SELECT status FROM sync_outbox WHERE eventId = ?"), {accepte}).toString(),
              "synced");
    EXPECT_EQ(n(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE entityId = 'C1'")), 5);
    EXPECT_EQ(v(QStringLiteral("SELECT lastError FROM sync_outbox WHERE eventId = ?"), {rejete}).toString(),
              QStringLiteral("contractPermanent: Événement rejeté."));
    // The batch was answered twice, but the first conflict was rolled back, so a single open row
    // remains.
    EXPECT_EQ(
        n(QStringLiteral("SELECT COUNT(*) FROM sync_conflicts WHERE status = 'open' AND entityId = 'C3'")),
        1);
}

TEST_F(SynchronisationHybride, ASecondRunWhileOneIsUnderWayStartsNothingAndACancelledScopeStopsTheRun) {
    SynchronisationHybrideService service(collaborateurs());
    std::optional<QString> refus;
    // The second call comes from inside the first, on the same thread. The service must therefore
    // refuse at once by throwing: waiting for the run under way to end would block it for good.
    passerelle.pendantStatut = [&] {
        try {
            // The refusal is caught inside the hook because pret would otherwise turn it into a
            // failed status request and bring the outer run down with it.
            service.synchroniserMaintenant();
        } catch (const SynchronisationHybrideException& e) {
            refus = e.message();
        }
    };
    service.synchroniserMaintenant();
    // The optional is empty when nothing was thrown, and an empty optional does not equal a
    // string, so this also proves that the second call was refused.
    EXPECT_EQ(refus, QStringLiteral("Une synchronisation est déjà en cours."));
    EXPECT_EQ(passerelle.curseurs.size(), 1) << "one pull: the second run never started";

    // The flag goes up while the status is being answered. The run notices it afterwards and
    // throws before pulling, so the cursor count stays at 1 from the previous run.
    passerelle.pendantStatut = [&] { annule = true; };
    EXPECT_THROW(service.synchroniserMaintenant(), SyncRunCancelled);
    EXPECT_EQ(passerelle.curseurs.size(), 1);
}

TEST_F(SynchronisationHybride,
       KeepServerTakesTheServersRowAndKeepLocalSendsTheDevicesAgainExpectingTheServersVersion) {
    // The device holds Binta and the server Awa, so the name left in the row shows which side won.
    const QString conteste = clientLocal(QStringLiteral("C1"), QStringLiteral("Binta"));
    passerelle.reponse.conflicts = {{conteste, 2, QStringLiteral("{\"nom\":\"Awa\",\"syncId\":\"C1\"}")}};
    SynchronisationHybrideService service(collaborateurs());
    service.synchroniserMaintenant();
    QList<SyncConflict> ouverts = service.conflicts();
    ASSERT_EQ(ouverts.size(), 1);

    service.keepServer(ouverts[0]);
    EXPECT_EQ(v(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C1'")).toString(),
              QStringLiteral("Awa"));
    // Taking the server's row also takes the version it came with, 2. The contested event then
    // counts as synced, so the device's losing copy is not sent again.
    EXPECT_EQ(n(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE entityId = 'C1'")), 2);
    EXPECT_EQ(v(QStringLiteral("SELECT status FROM sync_conflicts")).toString(), QStringLiteral("resolved"));
    EXPECT_EQ(v(QStringLiteral("SELECT status FROM sync_outbox WHERE eventId = ?"), {conteste}).toString(),
              "synced");
    service.keepServer(ouverts[0]); // already settled: nothing happens
    EXPECT_TRUE(service.conflicts().isEmpty());

    // The same contest settled the other way.
    const QString encore = clientLocal(QStringLiteral("C2"), QStringLiteral("Binta"));
    // Replaces the earlier answer. C1 is already settled, so C2 is the one event this run has to
    // push.
    passerelle.reponse.conflicts = {{encore, 3, QStringLiteral("{\"nom\":\"Awa\",\"syncId\":\"C2\"}")}};
    service.synchroniserMaintenant();
    ouverts = service.conflicts();
    ASSERT_EQ(ouverts.size(), 1);
    // Keeping the local row does not revive the old event. That event is closed with a note, its
    // conflict becomes superseded, and a new pending event is queued with the device's data.
    service.keepLocal(ouverts[0]);
    EXPECT_EQ(v(QStringLiteral("SELECT status FROM sync_conflicts WHERE id = ?"), {ouverts[0].id}).toString(),
              QStringLiteral("superseded"));
    EXPECT_EQ(v(QStringLiteral("SELECT lastError FROM sync_outbox WHERE eventId = ?"), {encore}).toString(),
              QStringLiteral("Remplacé par une résolution locale."));
    // Leaves the original event out by its id, so the row found is the replacement.
    const auto nouveau = db().firstRow(QStringLiteral("SELECT status, expectedServerVersion, payload FROM "
                                                      "sync_outbox WHERE entityId = 'C2' AND eventId <> ?"),
                                       {encore});
    ASSERT_TRUE(nouveau);
    EXPECT_EQ(nouveau->value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    // The replacement expects version 3, the one the conflict reported. It thus states that it was
    // made with knowledge of the server's copy, and does not run into the same conflict for being
    // based on an older one.
    EXPECT_EQ(nouveau->value(QStringLiteral("expectedServerVersion")).toLongLong(), 3);
    EXPECT_TRUE(nouveau->value(QStringLiteral("payload")).toString().contains(QStringLiteral("Binta")));
    EXPECT_EQ(v(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C2'")).toString(),
              QStringLiteral("Binta"));

    // Reading the conflicts needs the permission as well; without it the call throws instead of
    // returning an empty list.
    autorisations.retirer(QStringLiteral("parametres.modifier"));
    EXPECT_ANY_THROW(service.conflicts());
}

TEST_F(SynchronisationHybride, APulledCopyOfAContestedCustomerWaitsInItsConflictInsteadOfOverwritingIt) {
    // The other device's rename comes back in the same run's pull, then once more renamed.
    const QString conteste = clientLocal(QStringLiteral("C1"), QStringLiteral("Binta"));
    passerelle.reponse.conflicts = {{conteste, 2, QStringLiteral("{\"nom\":\"Awa\",\"syncId\":\"C1\"}")}};
    SyncPullResult page;
    // C1 has an open conflict when its change arrives and C2 has none. The first must be held back
    // without stopping the second, or one contested customer would block a whole page.
    page.changes = {client(QStringLiteral("C1"), QStringLiteral("Awa"), 2),
                    client(QStringLiteral("C2"), QStringLiteral("Coumba"), 1)};
    page.cursor = QStringLiteral("c-1");
    passerelle.pages = {page};
    SynchronisationHybrideService service(collaborateurs());
    service.synchroniserMaintenant();
    EXPECT_EQ(v(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C1'")).toString(),
              QStringLiteral("Binta"));
    EXPECT_EQ(v(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C2'")).toString(),
              QStringLiteral("Coumba"))
        << "the rest of the page lands";
    // The pulled version of C1 is not recorded while its conflict is open, because the row does
    // not hold that version yet.
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM sync_entity_state WHERE entityId = 'C1'")), 0);

    // Within one slice, a copy older than the one the conflict now holds leaves it as it is.
    SyncPullResult suivante;
    // The conflict holds version 2 when the slice arrives. Awa Sow at 3 is newer and replaces it,
    // Awa Ndiaye at 3 is not newer and is dropped, and Awa at 2 is older and is dropped too. The
    // conflict ends at version 3 with Awa Sow, which keepServer then writes.
    suivante.changes = {client(QStringLiteral("C1"), QStringLiteral("Awa Sow"), 3),
                        client(QStringLiteral("C1"), QStringLiteral("Awa Ndiaye"), 3),
                        client(QStringLiteral("C1"), QStringLiteral("Awa"), 2)};
    suivante.cursor = QStringLiteral("c-2");
    passerelle.pages = {suivante};
    passerelle.reponse = {};
    service.synchroniserMaintenant();
    EXPECT_EQ(v(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C1'")).toString(),
              QStringLiteral("Binta"));
    QList<SyncConflict> ouverts = service.conflicts();
    ASSERT_EQ(ouverts.size(), 1);
    EXPECT_EQ(ouverts[0].serverVersion, 3);

    service.keepServer(ouverts[0]);
    EXPECT_EQ(v(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C1'")).toString(),
              QStringLiteral("Awa Sow"));
    EXPECT_EQ(n(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE entityId = 'C1'")), 3);
    EXPECT_TRUE(service.conflicts().isEmpty());
}

TEST_F(SynchronisationHybride, RetryingAnInboundConflictAppliesThePulledChangeOnceItsCauseIsGone) {
    SyncPullResult page;
    // The blank name does not reach the customers' projection: the wrapper below either refuses
    // the change or puts another name in its place.
    page.changes = {client(QStringLiteral("C5"), QStringLiteral("   "), 4)};
    page.cursor = QStringLiteral("c-1");
    passerelle.pages = {page};
    auto c = collaborateurs();
    ProjectionEntrante* reelle = &clients;
    bool refuser = true;
    // Refuses until the test lifts the cause, as a missing dependency would.
    class Bascule : public ProjectionEntrante {
    public:
        // Holds references to the real projection and to the test's flag, so flipping refuser
        // later changes the behaviour of a service already built. The wrapper is declared before
        // the service and so outlives it.
        Bascule(ProjectionEntrante& p, bool& r) : m_p(p), m_r(r) {}
        QString typeEntite() const override { return m_p.typeEntite(); }
        void appliquerDansTransaction(DatabaseExecutor& t, const SyncRemoteChange& ch, qint64 e, qint64 s,
                                      bool st) override {
            // An exception from a projection does not abort the run. The change is set aside as an
            // inbound conflict that can be tried again.
            if (m_r)
                throw ZelvanException(QStringLiteral("Dépendance absente."));
            // The incoming change is const, so the name is replaced in a copy; id and version stay
            // as they were pulled.
            SyncRemoteChange nomme = ch;
            nomme.data.insert(QStringLiteral("nom"), QStringLiteral("Fanta"));
            m_p.appliquerDansTransaction(t, nomme, e, s, st);
        }
        ProjectionEntrante& m_p;
        bool& m_r;
    } bascule(*reelle, refuser);
    c.projections = [&](const QString&) -> ProjectionEntrante* { return &bascule; };
    SynchronisationHybrideService service(std::move(c));
    service.synchroniserMaintenant();
    QList<SyncConflict> ouverts = service.conflicts();
    ASSERT_EQ(ouverts.size(), 1);
    EXPECT_EQ(ouverts[0].kind(), SyncConflictKind::Inbound);
    // For an inbound conflict, keepServer puts the stored change through the projection again. The
    // refusal does not escape from the call; the conflict simply stays open.
    service.keepServer(ouverts[0]);
    EXPECT_EQ(service.conflicts().size(), 1) << "refused again: still open";

    refuser = false;
    service.keepServer(service.conflicts()[0]);
    EXPECT_TRUE(service.conflicts().isEmpty());
    EXPECT_EQ(v(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C5'")).toString(),
              QStringLiteral("Fanta"));
    // The version comes from the change as it was pulled, 4, and is recorded once the change has
    // been applied.
    EXPECT_EQ(n(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE entityId = 'C5'")), 4);
}

// "Garder serveur" on an aggregate never writes over it: the type's owner undoes it with the
// payload this device sent, and takes the server's copy only when one came with the conflict.
TEST_F(SynchronisationHybride, KeepServerOnAnAggregateHandsTheLocalPayloadToItsOwnersProjection) {
    // Records the calls it receives instead of touching any table. The apply method is left empty,
    // because this test is about the path that keepServer takes.
    class Enregistreuse : public ProjectionEntrante {
    public:
        QString typeEntite() const override { return QStringLiteral("saleAggregate"); }
        void appliquerDansTransaction(DatabaseExecutor&, const SyncRemoteChange&, qint64, qint64,
                                      bool) override {}
        void garderServeurDansTransaction(DatabaseExecutor&, const QString& id, const QVariantMap& local,
                                          const std::optional<SyncRemoteChange>& serveur, qint64,
                                          qint64) override {
            // One entry reads "id reference version", with a dash in place of the version when no
            // server copy came. The reference is read from the local payload, which proves that
            // the payload was handed over.
            appels << id + QLatin1Char(' ') + local.value(QStringLiteral("reference")).toString() +
                          QLatin1Char(' ') +
                          (serveur ? QString::number(serveur->serverVersion) : QStringLiteral("-"));
        }
        QStringList appels;
    } ventes;
    const auto venteLocale = [&](const QString& reference) {
        QString eventId;
        db().transaction([&](DatabaseExecutor& t) {
            eventId =
                *outbox.enqueue(reference, QStringLiteral("saleAggregate"), 1, 1, t, SyncOperation::Update,
                                QVariantMap{{QStringLiteral("reference"), reference}});
        });
        return eventId;
    };
    const QString refusee = venteLocale(QStringLiteral("VTE-1"));
    const QString contestee = venteLocale(QStringLiteral("VTE-2"));
    // The first conflict is a business refusal with version 0 and a message, so there is no server
    // copy to pass on and the entry is "VTE-1 VTE-1 -". The second carries the server's own sale
    // at version 4 and gives "VTE-2 VTE-2 4".
    passerelle.reponse.conflicts = {
        {refusee, 0, QStringLiteral("{\"businessConflict\":\"sale\",\"message\":\"Stock insuffisant\"}")},
        {contestee, 4, QStringLiteral("{\"reference\":\"VTE-2\",\"eventId\":\"autre\"}")}};
    auto c = collaborateurs();
    c.projections = [&](const QString& type) -> ProjectionEntrante* {
        return type == QLatin1String("saleAggregate") ? &ventes : nullptr;
    };
    SynchronisationHybrideService service(std::move(c));
    service.synchroniserMaintenant();
    const QList<SyncConflict> ouverts = service.conflicts();
    ASSERT_EQ(ouverts.size(), 2);
    for (const SyncConflict& conflit : ouverts)
        service.keepServer(conflit);

    // Sorted so that the check does not depend on the order in which conflicts() lists them.
    ventes.appels.sort();
    EXPECT_EQ(ventes.appels, (QStringList{"VTE-1 VTE-1 -", "VTE-2 VTE-2 4"}));
    EXPECT_TRUE(service.conflicts().isEmpty());
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE status = 'synced'")), 2);
    // No server copy means no server version to record for VTE-1, whereas VTE-2 takes version 4.
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM sync_entity_state WHERE entityId = 'VTE-1'")), 0);
    EXPECT_EQ(n(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE entityId = 'VTE-2'")), 4);
}

// The server's copy of an accepted aggregate carries the stock figures after it; it must
// reach the owner's projection when it comes back in the pull, where a plain entity's echo
// is skipped by the version its acknowledgement stored.
TEST_F(SynchronisationHybride, AnAcceptedAggregatesOwnCopyComesBackThroughItsProjection) {
    class Enregistreuse : public ProjectionEntrante {
    public:
        QString typeEntite() const override { return QStringLiteral("saleAggregate"); }
        void appliquerDansTransaction(DatabaseExecutor&, const SyncRemoteChange& changement, qint64, qint64,
                                      bool) override {
            appels << changement.entityId + QLatin1Char(' ') + QString::number(changement.serverVersion);
        }
        QStringList appels;
    } ventes;
    QString eventId;
    db().transaction([&](DatabaseExecutor& t) {
        eventId = *outbox.enqueue(QStringLiteral("VTE-3"), QStringLiteral("saleAggregate"), 1, 1, t,
                                  SyncOperation::Update,
                                  QVariantMap{{QStringLiteral("reference"), QStringLiteral("VTE-3")}});
    });
    const QString accepteClient = clientLocal(QStringLiteral("C7"), QStringLiteral("Awa"));
    passerelle.reponse.accepted = {{eventId, 7, std::nullopt}, {accepteClient, 2, std::nullopt}};
    SyncRemoteChange echo;
    echo.entityType = QStringLiteral("saleAggregate");
    echo.entityId = QStringLiteral("VTE-3");
    echo.serverVersion = 7;
    echo.data = {{QStringLiteral("reference"), QStringLiteral("VTE-3")}};
    SyncPullResult page;
    // Both changes echo what the acceptance has just stored: VTE-3 at 7 and C7 at 2. The
    // customer's echo has nothing to add and is skipped, while the aggregate's must still go
    // through its projection once.
    page.changes = {echo, client(QStringLiteral("C7"), QStringLiteral("Awa"), 2)};
    page.cursor = QStringLiteral("c-1");
    passerelle.pages = {page};
    auto c = collaborateurs();
    c.projections = [&](const QString& type) -> ProjectionEntrante* {
        if (type == QLatin1String("saleAggregate"))
            return &ventes;
        return type == QLatin1String("client") ? &clients : nullptr;
    };
    SynchronisationHybrideService service(std::move(c));
    const SynchronisationRunResult r = service.synchroniserMaintenant();
    EXPECT_EQ(ventes.appels, QStringList{"VTE-3 7"});
    EXPECT_EQ(n(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE entityId = 'VTE-3'")), 7);
    EXPECT_EQ(n(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE entityId = 'C7'")), 2);
    EXPECT_EQ(r.acceptedCount, 2);

    // Pulled again after a lost cursor, it is a replay and goes nowhere.
    passerelle.pages = {page};
    // The same copy at version 7 arrives a second time. Having gone through the projection once,
    // it is now a plain replay, so the number of calls stays at 1.
    service.synchroniserMaintenant();
    EXPECT_EQ(ventes.appels.size(), 1);
}

} // namespace
