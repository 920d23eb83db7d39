/*
 * Applies remote customer changes to the local clients table and checks the row that results. Each
 * test builds changes for one fixed customer, C1, runs each in a transaction of its own and reads
 * the row back by syncId. Steps within a test build on one another: the insert must come before
 * the update, and the update before the two deletes.
 */
#include "core/zelvan_exception.h"
#include "customers/projection_clients.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

class ProjectionClientsTest : public zelvan::test::ModeleDatabaseTest {
protected:
    void SetUp() override {
        // The owning ids are read from the prepared database rather than assumed; both tables must
        // already hold a row.
        e = base.db().scalar(QStringLiteral("SELECT id FROM entreprises LIMIT 1"))->toLongLong();
        s = base.db().scalar(QStringLiteral("SELECT id FROM etablissements LIMIT 1"))->toLongLong();
    }
    void appliquer(const QVariantMap& data, SyncOperation operation = SyncOperation::Update) {
        SyncRemoteChange c;
        c.entityType = QStringLiteral("client");
        c.entityId = QStringLiteral("C1");
        c.serverVersion = 1;
        c.operation = operation;
        c.data = data;
        base.db().transaction(
            [&](DatabaseExecutor& t) { clients.appliquerDansTransaction(t, c, e, s, true); });
    }
    std::optional<SqlRow> client() {
        return base.db().firstRow(QStringLiteral("SELECT * FROM clients WHERE syncId = 'C1'"));
    }
    qint64 e = 0, s = 0;
    ProjectionClients clients;
};

TEST_F(ProjectionClientsTest, ACustomerIsInsertedThenUpdatedInPlaceKeepingWhatTheChangeDoesNotCarry) {
    appliquer({{QStringLiteral("syncId"), QStringLiteral("C1")},
               {QStringLiteral("nom"), QStringLiteral("Awa")},
               {QStringLiteral("telephone"), QStringLiteral("690000000")},
               {QStringLiteral("id"), 77}});
    const qint64 id = client()->value(QStringLiteral("id")).toLongLong();
    // This change has no syncId in its data, so C1 is identified by entityId alone. The phone is
    // absent and must survive; the email is present but null.
    appliquer({{QStringLiteral("nom"), QStringLiteral("Binta")}, {QStringLiteral("email"), QVariant()}});
    const SqlRow ligne = *client();
    // Deleting and reinserting the row could give it another local id and break references to it.
    EXPECT_EQ(ligne.value(QStringLiteral("id")).toLongLong(), id);
    EXPECT_EQ(ligne.value(QStringLiteral("nom")).toString(), QStringLiteral("Binta"));
    EXPECT_EQ(ligne.value(QStringLiteral("telephone")).toString(), QStringLiteral("690000000"));
    // The data names no company or site: both come from the arguments passed with the change.
    EXPECT_EQ(ligne.value(QStringLiteral("entrepriseId")).toLongLong(), e);
    EXPECT_EQ(ligne.value(QStringLiteral("etablissementId")).toLongLong(), s);

    appliquer({}, SyncOperation::Delete);
    EXPECT_FALSE(client());
    appliquer({}, SyncOperation::Delete); // already gone: no failure
}

TEST_F(ProjectionClientsTest, AnUpdateWithoutANameIsRefused) {
    try {
        appliquer({{QStringLiteral("telephone"), QStringLiteral("1")}});
        ADD_FAILURE() << "accepted";
    } catch (const ZelvanException& erreur) {
        EXPECT_EQ(erreur.message(), QStringLiteral("Nom distant obligatoire."));
    }
    // The refusal must also leave no partly filled row behind.
    EXPECT_FALSE(client());
}

} // namespace
