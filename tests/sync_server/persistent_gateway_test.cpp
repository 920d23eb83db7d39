/*
 * Pushes product events through the persistent gateway into a SQLite file in a temporary folder,
 * then counts table rows to see what a restart, a missed deadline, a locked file, a full queue or
 * a killed process leaves behind. Most tests go through Principal, which owns the database worker
 * and the server and registers the host grant; the queue test wires the gateway by hand to choose
 * its limit. A second Principal on the same folder plays the restarted server. Since the event ids
 * are fixed, a second push of them is a replay.
 */
#include "support_serveur.h"

#include "core/database_worker.h"
#include "sync_server/services_serveur_sync.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace zelvan;
using namespace zelvan::test_serveur;
using namespace std::chrono_literals;

namespace {

const QString P = QStringLiteral("product");

// The third event updates the product created by the first, so a fresh server answers with
// versions 1, 1 and 2. Order matters: e-3 passes 1, the version e-1 has just produced.
QList<SyncOutboxEvent> troisProduits() {
    return {evt("e-1", P, "p-1", SyncOperation::Create, jProduit("p-1", 10)),
            evt("e-2", P, "p-2", SyncOperation::Create, jProduit("p-2", 4)),
            evt("e-3", P, "p-1", SyncOperation::Update, jProduit("p-1", 10), 1)};
}

// The principal device's server over a data folder, as the root builds it, with the host grant.
struct Principal {
    explicit Principal(const QString& dossier) : serveur(worker, dossier) {
        serveur.gateway().registerToken(jetonHote, {1}, 1, {{1, QStringLiteral("et-1")}}, 1, true);
    }
    // The push starts on the server's thread, but result() waits on the calling thread and
    // rethrows there whatever the push failed with. That is how the tests can catch the gateway's
    // exceptions.
    SyncPushResult pousser(const QList<SyncOutboxEvent>& events, const RequestScope& scope = {}) {
        QFuture<SyncPushResult> f;
        serveur.thread().executer([&] { f = serveur.gateway().push(scope, SyncPushBatch{ctxDe(), events}); });
        return f.result();
    }
    // What the file holds, read on the server's worker.
    qint64 compter(const QString& table) {
        return worker.executer([&] {
            return serveur.database()
                .database()
                ->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))
                ->toLongLong();
        });
    }
    // Must stay declared before serveur, whose constructor takes it: members are built in this
    // order and destroyed in reverse, so the worker outlives the server.
    DatabaseWorker worker;
    ServicesServeurSync serveur;
};

QList<std::optional<qint64>> versions(const SyncPushResult& r) {
    QList<std::optional<qint64>> v;
    for (const auto& a : r.accepted)
        v << a.serverVersion;
    return v;
}

} // namespace

TEST(PersistentGateway, AReplayAfterARestartIsAnsweredFromTheProcessedEvents) {
    QTemporaryDir dossier;
    SyncPushResult premier;
    {
        // The inner block destroys the first server before the second one opens the same folder,
        // so the replay can rely only on what the file holds.
        Principal principal(dossier.path());
        premier = principal.pousser(troisProduits());
        ASSERT_EQ(versions(premier), (QList<std::optional<qint64>>{1, 1, 2}));
    }
    Principal redemarre(dossier.path());
    // Grants live in memory only: the restarted server has the one registered above again.
    const SyncPushResult rejoue = redemarre.pousser(troisProduits());
    // Each replayed event gets the entity's current version.
    EXPECT_EQ(versions(rejoue), (QList<std::optional<qint64>>{2, 1, 2}));
    EXPECT_TRUE(rejoue.conflicts.isEmpty());
    // Still three rows, not six: the replay was answered without being logged again.
    EXPECT_EQ(redemarre.compter("sync_change_log"), 3);
    EXPECT_EQ(redemarre.compter("sync_processed_events"), 3);
    EXPECT_EQ(redemarre.compter("sync_server_snapshot"), 0);
}

TEST(PersistentGateway, ALateOperationKeepsNothingAndTheNextCommits) {
    QTemporaryDir dossier;
    Principal principal(dossier.path());
    RequestScope tard;
    // Already past when the push starts, so the outcome doesn't depend on the machine's speed.
    tard.deadline = TacheBase::Horloge::now() - 1ms;
    try {
        principal.pousser(troisProduits(), tard);
        ADD_FAILURE() << "a push past its deadline was answered";
    } catch (const TacheAbandonneeException& e) {
        EXPECT_EQ(e.raison(), TacheAbandonneeException::Raison::Expiree);
    }
    EXPECT_EQ(principal.compter("sync_change_log"), 0);
    // The same event ids are accepted now, which shows that the expired push did not mark them as
    // processed.
    EXPECT_EQ(principal.pousser(troisProduits()).accepted.size(), 3);
    EXPECT_EQ(principal.compter("sync_change_log"), 3);
}

TEST(PersistentGateway, AFileLockedPastTheBusyWaitFailsWithinTheDeadlineAndTheNextCommits) {
    QTemporaryDir dossier;
    Principal principal(dossier.path());
    ASSERT_EQ(principal.pousser(troisProduits()).accepted.size(), 3);
    const QList<SyncOutboxEvent> quatrieme{evt("e-4", P, "p-3", SyncOperation::Create, jProduit("p-3", 1))};

    // Another program holds the file's write lock for 11 s, longer than the server's busy wait.
    sqlite3* autre = nullptr;
    ASSERT_EQ(sqlite3_open(LanServerDatabaseHelper::pathIn(dossier.path()).toUtf8().constData(), &autre),
              SQLITE_OK);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
    // leave the server free to commit.
    ASSERT_EQ(sqlite3_exec(autre, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto liberation = std::async(std::launch::async, [autre] {
        std::this_thread::sleep_for(11s);
        sqlite3_exec(autre, "COMMIT", nullptr, nullptr, nullptr);
    });
    RequestScope scope;
    // The 20 s deadline lies beyond the server's 10 s busy timeout, so the push fails on the lock
    // and not on its deadline.
    scope.deadline = TacheBase::Horloge::now() + 20s;
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_ANY_THROW(principal.pousser(quatrieme, scope));
    EXPECT_LT(std::chrono::steady_clock::now() - debut, 20s);
    EXPECT_EQ(principal.compter("sync_change_log"), 3);

    // The other thread still uses this connection until its COMMIT, so it may be closed only after
    // the wait.
    liberation.wait();
    sqlite3_close(autre);
    EXPECT_EQ(principal.pousser(quatrieme).accepted.size(), 1);
    EXPECT_EQ(principal.compter("sync_change_log"), 4);
}

TEST(PersistentGateway, AFullQueueRefusesThroughTheFuture) {
    QTemporaryDir dossier;
    DatabaseWorker worker;
    LanServerDatabaseHelper helper(LanServerDatabaseHelper::pathIn(dossier.path()));
    SqliteSynchronisationServerStore store(helper);
    SyncTokenGrants grants;
    PersistentSynchronisationRemoteGateway gateway(worker, store, grants, 2);
    grants.registerToken(jetonHote, {1}, 1, {}, 1, true);
    std::promise<void> porte;
    auto attente = porte.get_future().share();
    // Occupies the worker until porte is set, so the two status calls stay pending and fill the
    // limit of 2.
    worker.poster([attente] { attente.wait(); });
    auto a = gateway.status(ctxDe());
    auto b = gateway.status(ctxDe());
    auto refuse = gateway.push(SyncPushBatch{ctxDe(), troisProduits()});
    // Finished while the worker is still blocked: the refusal can't have come from a task run
    // there. If this assertion ends the test, destroying porte releases the waiting task before
    // the worker is destroyed.
    ASSERT_TRUE(refuse.isFinished());
    try {
        refuse.waitForFinished();
        ADD_FAILURE() << "the third operation was queued";
    } catch (const LanHttpFailure& e) {
        EXPECT_EQ(e.status(), 429);
        EXPECT_EQ(e.code(), "RATE_LIMITED");
        EXPECT_TRUE(e.retryAfter());
    }
    porte.set_value();
    EXPECT_TRUE(a.result().available);
    EXPECT_TRUE(b.result().available);
    EXPECT_EQ(gateway.pending(), 0);
}

// The process dies once the commit has returned and before anything answers: what it committed
// is in the file, and the device's retry of the same events is answered without a second write.
TEST(PersistentGatewayDeathTest, WhatWasCommittedOutlivesAKilledProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from its start: it finds the parent's folder here.
    const char* cle = "ZELVAN_TEST_DOSSIER_SERVEUR_TUE";
    std::optional<QTemporaryDir> dossier;
    QString chemin = qEnvironmentVariable(cle);
    if (chemin.isEmpty()) {
        dossier.emplace();
        chemin = dossier->path();
        qputenv(cle, chemin.toUtf8());
    }
    // Exit code 7 is reached only if the push returned. _Exit runs no destructors, so the server
    // gets no orderly shutdown.
    EXPECT_EXIT(
        {
            auto* principal = new Principal(chemin);
            principal->pousser(troisProduits());
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    // Without this, a repeated run in the same process would take the parent's branch for the
    // child's and reuse a deleted folder.
    qunsetenv(cle);
    Principal redemarre(chemin);
    EXPECT_EQ(redemarre.compter("sync_change_log"), 3);
    const SyncPushResult rejoue = redemarre.pousser(troisProduits());
    EXPECT_EQ(versions(rejoue), (QList<std::optional<qint64>>{2, 1, 2}));
    EXPECT_EQ(redemarre.compter("sync_change_log"), 3);
}
