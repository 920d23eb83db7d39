#include "app/application_services.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/worker_application.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

// The services' tests call them from their main thread, under a bare QCoreApplication:
// the rule for the window's thread leaves them alone even when it is on.
TEST_F(ModeleDatabaseTest, WithTheUiThreadRuleOnAServiceTestStillCallsTheDatabaseDirectly) {
    DatabaseHelper::interdireThreadUi(true);
    const auto version = base.db().scalar(QStringLiteral("PRAGMA user_version"));
    base.db().transaction([](DatabaseExecutor& txn) { txn.execute(QStringLiteral("SELECT 1")); });
    DatabaseHelper::interdireThreadUi(false);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->toInt(), DatabaseHelper::versionSchema);
}

// The root owns the business file's worker, hands it to the helper and installs it in the
// application object for as long as it lives; the one installed before it comes back after.
TEST(DatabaseWorker, TheRootInstallsItsBusinessWorkerInTheApplicationObjectWhileItLives) {
    DatabaseWorker autre;
    DatabaseWorker* precedent = WorkerApplication::installer(&autre);
    {
        ApplicationServices::Options options;
        TestDatabase dossier;
        options.emplacement = TestDatabase::emplacement(dossier.dossier());
        ApplicationServices racine(std::move(options));
        EXPECT_EQ(&racine.database().worker(), &racine.workerMetier());
        EXPECT_EQ(WorkerApplication::courant(), &racine.workerMetier());
        EXPECT_TRUE(racine.workerMetier().executer([&] { return racine.workerMetier().estCourant(); }));
    }
    EXPECT_EQ(WorkerApplication::courant(), &autre);
    WorkerApplication::installer(precedent);
}
