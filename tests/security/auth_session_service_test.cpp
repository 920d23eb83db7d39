/*
 * Checks how a signed-in session is kept in the parametres table, as three rows whose keys start
 * with auth.session. and which are written, read and deleted together. The first tests save with
 * enregistrerSession and read back with restaurerSession, once through a second service on the
 * same database. The parameterized suite plants rows by hand instead, so that restaurerSession
 * meets incomplete or unreadable records, and then counts what is left in the table.
 */
#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "security/auth_session_service.h"
#include "support/test_database.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::DatabaseTest;

namespace {

// Writes a settings row without going through the service. The fixed 2020 date marks it as
// planted, so a test can tell whether the service has rewritten it since.
void stocker(DatabaseConnection& db, const QString& cle, const QString& valeur) {
    db.rawInsert(
        QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
        {cle, valeur, QStringLiteral("2020-01-01T08:00:00.000")});
}

int lignesSession(DatabaseConnection& db) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM parametres WHERE cle LIKE 'auth.session.%'"))
        ->toInt();
}

} // namespace

class StoredSession : public zelvan::test::ModeleDatabaseTest {
protected:
    HorlogeSysteme horloge;
};

TEST_F(StoredSession, SaveThenRestoreGivesTheRecord) {
    AuthSessionService service(base.helper(), horloge);
    const AuthSession ecrite = service.enregistrerSession(7);
    EXPECT_EQ(ecrite.utilisateurId, 7);
    // The identifier must be exactly 48 lowercase hexadecimal digits, which is 24 bytes written as
    // text; the anchors refuse anything longer.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{48}$")).match(ecrite.identifiant).hasMatch());

    auto& db = base.db();
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'auth.session.utilisateurId'"))
            ->toString(),
        QStringLiteral("7"));
    // One distinct date means the rows of a save share a single timestamp. The count would be 0 if
    // no row had been written, so the check also fails on an empty record.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT dateModification) FROM parametres "
                                       "WHERE cle LIKE 'auth.session.%'"))
                  ->toInt(),
              1);

    // A new service over the same database, as after a restart.
    AuthSessionService apresRedemarrage(base.helper(), horloge);
    const auto lue = apresRedemarrage.restaurerSession();
    // ASSERT stops the test here when nothing was restored, because the next lines dereference the
    // optional.
    ASSERT_TRUE(lue);
    EXPECT_EQ(lue->utilisateurId, 7);
    EXPECT_EQ(lue->identifiant, ecrite.identifiant);
    EXPECT_EQ(lue->dateCreation.toMSecsSinceEpoch(), ecrite.dateCreation.toMSecsSinceEpoch());
}

TEST_F(StoredSession, SavingAgainReplacesTheRecordWithANewIdentifier) {
    AuthSessionService service(base.helper(), horloge);
    const auto premiere = service.enregistrerSession(3);
    // Puts the 2020 date back on one row, so the last check does not depend on the two saves
    // falling in different milliseconds.
    stocker(base.db(), AuthSessionService::cleUtilisateurId, QStringLiteral("3")); // old dateModification
    const auto seconde = service.enregistrerSession(3);
    EXPECT_NE(premiere.identifiant, seconde.identifiant);
    // Still three rows after two saves: the second record takes the place of the first instead of
    // adding to it.
    EXPECT_EQ(lignesSession(base.db()), 3);
    EXPECT_EQ(service.restaurerSession()->identifiant, seconde.identifiant);
    EXPECT_NE(base.db()
                  .scalar(QStringLiteral("SELECT dateModification FROM parametres WHERE cle = ?"),
                          {AuthSessionService::cleUtilisateurId})
                  ->toString(),
              QStringLiteral("2020-01-01T08:00:00.000"));
}

TEST_F(StoredSession, IdBelowOneIsRefusedBeforeWriting) {
    AuthSessionService service(base.helper(), horloge);
    // Covers both sides of the limit: 0 is the highest refused id and -3 stands for the negative
    // ones.
    for (qint64 id : {0LL, -3LL}) {
        try {
            service.enregistrerSession(id);
            FAIL() << "saved a session for id " << id;
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Identifiant de session invalide."));
        }
    }
    EXPECT_EQ(lignesSession(base.db()), 0);
}

TEST_F(StoredSession, DeleteRemovesTheThreeRowsAndToleratesMissingOnes) {
    AuthSessionService service(base.helper(), horloge);
    service.enregistrerSession(5);
    // A key outside the auth.session. prefix, which must survive the deletion.
    stocker(base.db(), QStringLiteral("contexte.entrepriseId"), QStringLiteral("1"));
    service.supprimerSession();
    EXPECT_EQ(lignesSession(base.db()), 0);
    EXPECT_EQ(
        base.db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM parametres WHERE cle = 'contexte.entrepriseId'"))
            ->toInt(),
        1);
    // The second call finds no rows and must neither throw nor bring a record back.
    service.supprimerSession();
    EXPECT_FALSE(service.restaurerSession());
}

namespace {
// A field left as nullopt means that its row is not written at all, which differs from a row
// holding unusable text.
struct RestoreCase {
    const char* nom;
    std::optional<QString> id;
    std::optional<QString> identifiant;
    std::optional<QString> date;
    bool restaure;
    int lignesRestantes;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure instead
// of the raw bytes of the struct.
void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.nom;
}
const QString identifiantValide = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071");
const QString dateValide = QStringLiteral("2019-03-04T10:11:12.123");
} // namespace

class StoredSessionRestore : public zelvan::test::ModeleDatabaseTest,
                             public ::testing::WithParamInterface<RestoreCase> {
protected:
    HorlogeSysteme horloge;
};

TEST_P(StoredSessionRestore, UnusableRecordsAreDeleted) {
    const auto& c = GetParam();
    if (c.id)
        stocker(base.db(), AuthSessionService::cleUtilisateurId, *c.id);
    if (c.identifiant)
        stocker(base.db(), AuthSessionService::cleIdentifiant, *c.identifiant);
    if (c.date)
        stocker(base.db(), AuthSessionService::cleDateCreation, *c.date);
    AuthSessionService service(base.helper(), horloge);
    const auto lue = service.restaurerSession();
    EXPECT_EQ(lue.has_value(), c.restaure);
    // The row count is what separates a record that was merely ignored from one that was deleted.
    EXPECT_EQ(lignesSession(base.db()), c.lignesRestantes);
}

// A bad value in a full record clears all three rows, and so does a missing identifier beside a
// readable id. The last case differs: "abc" alone gives no session, yet its single row stays,
// hence the expected 1. The 2019 date in a valid record shows that age alone does not end a
// session.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredSessionRestore,
    ::testing::Values(
        RestoreCase{"nothing_stored", std::nullopt, std::nullopt, std::nullopt, false, 0},
        RestoreCase{"old_record_is_still_valid", QStringLiteral("4"), identifiantValide, dateValide, true, 3},
        RestoreCase{"zero_id", QStringLiteral("0"), identifiantValide, dateValide, false, 0},
        RestoreCase{"negative_id", QStringLiteral("-3"), identifiantValide, dateValide, false, 0},
        RestoreCase{"id_not_a_number", QStringLiteral("abc"), identifiantValide, dateValide, false, 0},
        RestoreCase{"identifier_of_spaces", QStringLiteral("4"), QStringLiteral("   "), dateValide, false, 0},
        RestoreCase{"date_not_iso", QStringLiteral("4"), identifiantValide, QStringLiteral("hier"), false, 0},
        RestoreCase{"missing_identifier", QStringLiteral("4"), std::nullopt, dateValide, false, 0},
        RestoreCase{"stray_unparsable_id_stays", QStringLiteral("abc"), std::nullopt, std::nullopt, false,
                    1}),
    [](const auto& info) { return std::string(info.param.nom); });
