/*
 * Applies supplier changes as they come from synchronisation to a test database, each in its own
 * transaction, then reads the stored row back. Every change targets the one sync id F1, so the
 * steps follow the life of a single row: creation, partial update, refused update, deletion. Their
 * order matters, since each step is checked against what the one before it left.
 */
#include "core/zelvan_exception.h"
#include "purchasing/projection_fournisseurs.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

class ProjectionFournisseursTest : public zelvan::test::ModeleDatabaseTest {
protected:
    void SetUp() override {
        // The local company and establishment ids come from the database itself, which must
        // already hold one of each.
        e = base.db().scalar(QStringLiteral("SELECT id FROM entreprises LIMIT 1"))->toLongLong();
        s = base.db().scalar(QStringLiteral("SELECT id FROM etablissements LIMIT 1"))->toLongLong();
    }
    void appliquer(const QVariantMap& data, SyncOperation operation = SyncOperation::Update) {
        SyncRemoteChange c;
        c.entityType = QStringLiteral("supplier");
        c.entityId = QStringLiteral("F1");
        c.serverVersion = 1;
        c.operation = operation;
        c.data = data;
        base.db().transaction(
            [&](DatabaseExecutor& t) { fournisseurs.appliquerDansTransaction(t, c, e, s, true); });
    }
    // Empty when no row has this sync id, which is how the deletion is checked.
    std::optional<SqlRow> fournisseur() {
        return base.db().firstRow(QStringLiteral("SELECT * FROM fournisseurs WHERE syncId = 'F1'"));
    }
    qint64 e = 0, s = 0;
    ProjectionFournisseurs fournisseurs;
};

TEST_F(ProjectionFournisseursTest, ASupplierLandsInThisEstablishmentAndARefusedKeyWritesNothing) {
    const QVariantMap donnees{{QStringLiteral("syncId"), QStringLiteral("F1")},
                              {QStringLiteral("nom"), QStringLiteral("Grossiste du port")},
                              {QStringLiteral("telephone"), QStringLiteral("699000000")},
                              {QStringLiteral("dateCreation"), QStringLiteral("2026-03-01T08:00:00")},
                              {QStringLiteral("dateModification"), QStringLiteral("2026-03-01T08:00:00")},
                              {QStringLiteral("etablissementId"), 77}};
    appliquer(donnees);
    ASSERT_TRUE(fournisseur());
    // The incoming establishment 77 is replaced by the local one.
    EXPECT_EQ(fournisseur()->value(QStringLiteral("etablissementId")).toLongLong(), s);
    // Only the name is sent; the telephone stored earlier must survive.
    appliquer({{QStringLiteral("nom"), QStringLiteral("Grossiste du port SARL")}});
    EXPECT_EQ(fournisseur()->value(QStringLiteral("nom")).toString(),
              QStringLiteral("Grossiste du port SARL"));
    EXPECT_EQ(fournisseur()->value(QStringLiteral("telephone")).toString(), QStringLiteral("699000000"));

    // The second key is a piece of SQL instead of a column name. The whole change is refused, so
    // the valid name X beside it isn't written either.
    QVariantMap injecte{{QStringLiteral("nom"), QStringLiteral("X")},
                        {QStringLiteral("nom = 'x' WHERE 1; --"), QStringLiteral("y")}};
    EXPECT_THROW(appliquer(injecte), ZelvanException);
    EXPECT_EQ(fournisseur()->value(QStringLiteral("nom")).toString(),
              QStringLiteral("Grossiste du port SARL"));
    // A deletion carries no data; the entity id alone finds the row.
    appliquer({}, SyncOperation::Delete);
    EXPECT_FALSE(fournisseur());
}

} // namespace
