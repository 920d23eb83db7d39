#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/zelvan_exception.h"
#include "support/test_database.h"

#include <QList>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace zelvan;
using namespace zelvan::test;

TEST(DatabaseWorker, RunsTasksInOrderOnItsOwnThreadAndHandsBackResultsAndFailures) {
    DatabaseWorker worker;
    std::mutex verrou;
    QList<int> ordre;
    for (int i = 0; i < 50; ++i) {
        worker.poster([&, i] {
            std::lock_guard garde(verrou);
            ordre << i;
        });
    }
    worker.attendreInactivite();
    {
        std::lock_guard garde(verrou);
        ASSERT_EQ(ordre.size(), 50);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(ordre.at(i), i);
        }
    }

    EXPECT_FALSE(worker.estCourant());
    const auto surLui = worker.executer([&] { return worker.estCourant(); });
    EXPECT_TRUE(surLui);
    EXPECT_THROW(worker.executer([]() -> int { throw StateError(QStringLiteral("Échec voulu.")); }),
                 StateError);
    // Called from one of its own tasks, it runs at once instead of waiting for itself.
    EXPECT_EQ(worker.executer([&] { return worker.executer([] { return 7; }); }), 7);
    // A task that throws is dropped; the next ones still run.
    worker.poster([] { throw StateError(QStringLiteral("Tâche en échec.")); });
    EXPECT_EQ(worker.executer([] { return 1; }), 1);
}

TEST(DatabaseWorker, ItsDestructionRunsWhatIsStillQueued) {
    std::atomic<int> executes{0};
    {
        DatabaseWorker worker;
        for (int i = 0; i < 10; ++i) {
            worker.poster([&] { ++executes; });
        }
    }
    EXPECT_EQ(executes, 10);
}
