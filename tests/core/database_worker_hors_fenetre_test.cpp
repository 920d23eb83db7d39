#include "core/database_helper.h"
#include "core/database_worker.h"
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
    EXPECT_EQ(&base.helper().worker(), &DatabaseWorker::partage()) << "one worker for the process";
}
