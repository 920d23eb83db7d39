/*
 * Checks how operations submitted to the queue run against a synchronisation store: one after
 * another on a worker, with a bounded number waiting, and with a failed, cancelled or late
 * operation leaving nothing behind. Results and failures come back through the returned future,
 * except the refusal of a full queue, which submit throws itself. A Barriere blocks the worker
 * where a test needs operations to stay queued. The lambdas write to the tests' own locals, so a
 * test waits on the future before it reads them.
 */
#include "sync_server/in_memory_synchronisation_server_store.h"
#include "sync_server/lan_server_database_helper.h"
#include "sync_server/server_operation_queue.h"
#include "sync_server/sqlite_synchronisation_server_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>

using namespace zelvan;
using namespace std::chrono_literals;

namespace {

ServerChange changement(const QString& id) {
    return ServerChange{0, 1, 1, "product", id, "create", 1, "{}"};
}

// Holds the worker until `ouvrir`, so that what is submitted meanwhile waits in the queue.
struct Barriere {
    // The task is posted to the worker directly, not through the queue under test, so pending()
    // does not count it. It holds its own copy of the shared future.
    explicit Barriere(DatabaseWorker& worker) {
        auto attente = porte.get_future().share();
        worker.poster([attente] { attente.wait(); });
    }
    // Callable once per barrier: a promise takes a single value, and a second set_value throws.
    void ouvrir() { porte.set_value(); }
    std::promise<void> porte;
};

// waitForFinished rethrows what the operation ended with. Normal completion or another reason
// gives false; an exception of another type passes through to the test.
bool abandonnee(QFuture<void> f, TacheAbandonneeException::Raison raison) {
    try {
        f.waitForFinished();
    } catch (const TacheAbandonneeException& e) {
        return e.raison() == raison;
    }
    return false;
}

} // namespace

TEST(ServerOperationQueue, ThirtyTwoWaitTheThirtyThirdIsRefusedAndOrderIsKept) {
    DatabaseWorker worker;
    InMemorySynchronisationServerStore store;
    ServerOperationQueue file(worker, store);
    Barriere barriere(worker);
    std::vector<int> ordre;
    QList<QFuture<qint64>> futurs;
    for (int i = 0; i < 32; ++i)
        futurs << file.submit({}, [&, i] {
            ordre.push_back(i);
            return store.appendChange(changement(QString::number(i)));
        });
    EXPECT_EQ(file.pending(), 32);
    try {
        file.submit({}, [] { return 0; });
        ADD_FAILURE() << "a 33rd operation was accepted";
    } catch (const LanHttpFailure& refus) {
        EXPECT_EQ(refus.status(), 429);
        EXPECT_EQ(refus.code(), "RATE_LIMITED");
        EXPECT_TRUE(refus.retryAfter());
    }
    barriere.ouvrir();
    // The first cursor is 1, so operation i returns i + 1. result() also waits for the worker,
    // which makes ordre complete before it is compared below.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(futurs[i].result(), i + 1);
    std::vector<int> attendu(32);
    std::iota(attendu.begin(), attendu.end(), 0);
    EXPECT_EQ(ordre, attendu);
    // The count is read once the worker is idle, not merely once the last future has its result.
    worker.attendreInactivite();
    EXPECT_EQ(file.pending(), 0);
    // Once the queue drains, operations are accepted again.
    auto apres = file.submit({}, [&] { return store.lastCursor(); });
    // 32 and not 33: the refused operation added nothing to the log.
    EXPECT_EQ(apres.result(), 32);
}

TEST(ServerOperationQueue, AFailureRollsBackAndTheNextCommits) {
    DatabaseWorker worker;
    InMemorySynchronisationServerStore store;
    ServerOperationQueue file(worker, store);
    auto echec = file.submit({}, [&] {
        store.appendChange(changement("a"));
        store.recordEvent("evt-a", "t");
        throw StateError("refus");
    });
    EXPECT_THROW(echec.waitForFinished(), StateError);
    auto suivante = file.submit({}, [&] {
        store.recordEvent("evt-b", "t");
        return store.appendChange(changement("b"));
    });
    // The failed operation had appended a change too; getting cursor 1 here shows that its cursor
    // was given back with the rollback.
    EXPECT_EQ(suivante.result(), 1);
    EXPECT_FALSE(store.eventProcessed("evt-a"));
    EXPECT_TRUE(store.eventProcessed("evt-b"));
}

TEST(ServerOperationQueue, CancelledOrLateOperationsLeaveNoRow) {
    QTemporaryDir dossier;
    LanServerDatabaseHelper helper(LanServerDatabaseHelper::pathIn(dossier.path()));
    SqliteSynchronisationServerStore store(helper);
    store.initialize();
    DatabaseWorker worker;
    ServerOperationQueue file(worker, store);

    // Cancelled while it waits: never started.
    bool commencee = false;
    QFuture<void> annulee;
    {
        Barriere barriere(worker);
        RequestScope scope{std::nullopt, std::make_shared<std::atomic<bool>>(false)};
        annulee = file.submit(scope, [&] {
            commencee = true;
            store.appendChange(changement("annulee"));
        });
        // Set while the barrier still holds the worker, so the operation cannot have begun.
        // Without the barrier it could run before the flag is raised.
        scope.cancellation->store(true);
        barriere.ouvrir();
    }
    EXPECT_TRUE(abandonnee(annulee, TacheAbandonneeException::Raison::Annulee));
    EXPECT_FALSE(commencee);

    // Its deadline passes while it runs: the change it wrote is rolled back at its end.
    const RequestScope court{TacheBase::Horloge::now() + 300ms, {}};
    // Both writes precede the sleep, so there is something to undo when the operation ends.
    // Sleeping 400 ms against a deadline 300 ms away makes it end late however soon it starts.
    auto tardive = file.submit(court, [&] {
        store.appendChange(changement("tardive"));
        store.recordEvent("evt-tardive", "t");
        std::this_thread::sleep_for(400ms);
    });
    EXPECT_TRUE(abandonnee(tardive, TacheAbandonneeException::Raison::Expiree));

    // Out of time before it starts.
    auto expiree =
        file.submit({TacheBase::Horloge::now() - 1ms, {}}, [&] { store.appendChange(changement("x")); });
    EXPECT_TRUE(abandonnee(expiree, TacheAbandonneeException::Raison::Expiree));

    worker.attendreInactivite();
    EXPECT_EQ(file.pending(), 0);
    EXPECT_EQ(store.lastCursor(), 0);
    EXPECT_TRUE(store.changesAfter(1, 1, 0, 10).isEmpty());
    EXPECT_FALSE(store.eventProcessed("evt-tardive"));
    auto dansLesTemps = file.submit({TacheBase::Horloge::now() + 10s, {}},
                                    [&] { return store.appendChange(changement("ok")); });
    // Cursor 1 again: neither the late write nor the abandoned ones used up a number.
    EXPECT_EQ(dansLesTemps.result(), 1);
}

TEST(ServerOperationQueue, AFailedOpeningIsTriedAgainByTheNextOperation) {
    QTemporaryDir dossier;
    // A plain file where the server database's folder should be: the file cannot be opened.
    QFile bouchon(dossier.filePath("lan"));
    ASSERT_TRUE(bouchon.open(QIODevice::WriteOnly));
    bouchon.close();
    LanServerDatabaseHelper helper(LanServerDatabaseHelper::pathIn(dossier.path()));
    SqliteSynchronisationServerStore store(helper);
    DatabaseWorker worker;
    int ouvertures = 0;
    // The store is not initialised by the test; the queue does it through this callback. Counting
    // before initialize() makes a failed attempt count as well.
    ServerOperationQueue file(worker, store, ServerOperationQueue::defaultLimit, [&] {
        ++ouvertures;
        store.initialize();
    });
    auto premiere = file.submit({}, [&] { return store.lastCursor(); });
    EXPECT_ANY_THROW(premiere.waitForFinished());
    ASSERT_TRUE(QFile::remove(dossier.filePath("lan")));
    auto seconde = file.submit({}, [&] { return store.lastCursor(); });
    EXPECT_EQ(seconde.result(), 0);
    // With the store now open, this operation must not call the callback: one failed opening and
    // one successful one make the 2 expected below.
    auto troisieme = file.submit({}, [&] { return store.lastCursor(); });
    EXPECT_EQ(troisieme.result(), 0);
    // Opened once it succeeded, not again for every operation.
    EXPECT_EQ(ouvertures, 2);
}
