/*
 * Drives an enterprise security service against a test database and checks, through SQL, which
 * account, role and revision rows a snapshot or a list of changes leaves behind. The fixture finds
 * an enterprise and adds a role to it, builds account maps, and turns a refusal into its message
 * so that it can be compared. A whole snapshot goes through applySnapshot and later account
 * changes through applyChanges; both move the one security revision stored for the enterprise.
 * Steps inside a test build on each other, since the revision held after one call decides whether
 * the next is applied, skipped or refused.
 */
#include "core/database_helper.h"
#include "security/enterprise_security_local_apply_service.h"
#include "support/horloge_fixe.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Repeats one character and encodes it, so the length is that of the decoded bytes: 32 octets give
// 44 characters of text, 16 give 24.
QString base64(int octets, char c) {
    return QString::fromLatin1(QByteArray(octets, c).toBase64());
}

// Members are built in declaration order, so horloge has to stay above service, whose initializer
// uses it. SetUp then fills e first, because the establishment query and the role insert both bind
// it.
class SecuriteEntreprise : public test::ModeleDatabaseTest {
protected:
    void SetUp() override {
        e = base.db().scalar(QStringLiteral("SELECT id FROM entreprises LIMIT 1"))->toLongLong();
        etablissement =
            base.db()
                .scalar(QStringLiteral("SELECT uuid FROM etablissements WHERE entrepriseId = ? LIMIT 1"), {e})
                ->toString();
        // A role of this enterprise, whose permissions a snapshot rewrites.
        caissier = base.db().rawInsert(
            QStringLiteral("INSERT INTO roles (entrepriseId, code, nom, actif, dateCreation) "
                           "VALUES (?, 'caissier_boutique', 'Caissier', 1, 'd')"),
            {e});
    }
    // Builds a complete account map that tests then bend one key at a time with insert. The key
    // mustChangePassword is left out on purpose of the default map, so a test that needs it adds
    // it. The expected security revision is 0 here, and the tests of applyChanges overwrite it.
    QVariantMap utilisateur(const QString& uuid, const QString& login, const QString& role,
                            const QStringList& permissions, bool actif = true, qint64 revision = 1) {
        // The values agree with each other: the hash decodes to 32 bytes, as argonHashLength says,
        // and modifiedAtUtc is the very instant of the fixed clock. Changing one side alone would
        // make the map inconsistent.
        return {{QStringLiteral("schema"), QStringLiteral("ZELVAN_ENTERPRISE_SECURITY_V1")},
                {QStringLiteral("version"), 1},
                {QStringLiteral("userUuid"), uuid},
                {QStringLiteral("login"), login},
                {QStringLiteral("displayName"), login.toUpper()},
                {QStringLiteral("active"), actif},
                {QStringLiteral("passwordHash"), base64(32, 'h')},
                {QStringLiteral("passwordSalt"), base64(16, 's')},
                {QStringLiteral("passwordAlgorithm"), QStringLiteral("argon2id-v1")},
                {QStringLiteral("argonMemory"), 19456},
                {QStringLiteral("argonIterations"), 2},
                {QStringLiteral("argonParallelism"), 1},
                {QStringLiteral("argonHashLength"), 32},
                {QStringLiteral("roleCode"), role},
                {QStringLiteral("permissionCodes"), QVariant(permissions)},
                {QStringLiteral("establishmentUuids"), QVariant(QStringList{etablissement})},
                {QStringLiteral("primaryEstablishmentUuid"), etablissement},
                {QStringLiteral("userRevision"), revision},
                {QStringLiteral("expectedSecurityRevision"), 0},
                {QStringLiteral("modifiedAtUtc"), QStringLiteral("2026-03-05T10:00:00Z")}};
    }
    // The order matters to callers: index 0 is the administrator and index 1 the cashier, and
    // tests edit or pick accounts by these positions. Each call returns fresh maps, so an edit
    // never leaks into another snapshot.
    QList<QVariantMap> snapshot() {
        return {utilisateur(QStringLiteral("u-admin"), QStringLiteral("awa"),
                            QStringLiteral("administrateur"), {QStringLiteral("ventes.creer")}),
                utilisateur(QStringLiteral("u-caisse"), QStringLiteral("binta"),
                            QStringLiteral("caissier_boutique"),
                            {QStringLiteral("ventes.creer"), QStringLiteral("clients.voir")})};
    }
    // An empty string means the snapshot was accepted, and then the database has really changed.
    // Another type of exception is not caught and fails the test.
    QString refus(const QList<QVariantMap>& s, qint64 revision) {
        try {
            service.applySnapshot(e, s, revision);
        } catch (const EnterpriseSecurityLocalApplyException& erreur) {
            return erreur.message();
        }
        return {};
    }
    // The result is dereferenced directly, so the query must yield a row. COUNT(*) does so even
    // when nothing matches; a plain column needs the row to exist.
    qint64 n(const QString& sql, const QVariantList& a = {}) {
        return base.db().scalar(sql, a)->toLongLong();
    }

    qint64 e = 0, caissier = 0;
    QString etablissement;
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC)};
    EnterpriseSecurityLocalApplyService service{base.helper(), horloge};
};

TEST_F(SecuriteEntreprise, RevisionsMoveOneAtATimeAndAReplayMustMatchExactly) {
    // Counted before the first snapshot, so the later comparison does not depend on how many
    // permissions the test database starts with.
    const qint64 permissionsPartagees =
        n(QStringLiteral("SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.roleId WHERE "
                         "r.entrepriseId IS NULL"));
    // A device that holds no revision accepts 7 as its starting point; the one-step rule applies
    // from there on.
    service.applySnapshot(e, snapshot(), 7);
    EXPECT_EQ(n(QStringLiteral(
                    "SELECT securityRevision FROM sync_enterprise_security_state WHERE entrepriseId = ?"),
                {e}),
              7);
    EXPECT_EQ(n(QStringLiteral(
                  "SELECT COUNT(*) FROM utilisateurs WHERE uuid IN ('u-admin', 'u-caisse') AND actif = 1")),
              2);
    // The two permissions come from u-caisse, the account of the snapshot that carries this role.
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE roleId = ?"), {caissier}), 2);
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.roleId "
                               "WHERE r.entrepriseId IS NULL")),
              permissionsPartagees)
        << "the shared roles keep their own permissions";

    service.applySnapshot(e, snapshot(), 7); // the same again: a replay
    // Same revision and same accounts, but one display name goes from BINTA to Binta D., which is
    // enough to make the replay differ.
    QList<QVariantMap> autre = snapshot();
    autre[1].insert(QStringLiteral("displayName"), QStringLiteral("Binta D."));
    struct Cas {
        qint64 revision;
        QList<QVariantMap> s;
        QString message;
    };
    // With 7 held, 7 with other content is a divergent replay, 9 skips 8, and 6 is behind. A
    // refusal leaves 7 in place, so the cases do not disturb each other.
    for (const Cas& c :
         QList<Cas>{{7, autre, EnterpriseSecurityLocalApplyService::messageReplayDivergent()},
                    {9, snapshot(), EnterpriseSecurityLocalApplyService::messageRevisionIncomplete()},
                    {6, snapshot(), EnterpriseSecurityLocalApplyService::messageObsolete()}})
        EXPECT_EQ(refus(c.s, c.revision), c.message) << c.revision;
    // The divergent replay was refused before its new name could stay in the table.
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM utilisateurs WHERE nomComplet = 'Binta D.'")), 0);

    // The next revision without a user deactivates it and keeps its row.
    base.db().execute(
        QStringLiteral("UPDATE utilisateurs SET doitChangerMotDePasse = 1 WHERE uuid = 'u-admin'"));
    // Revision 8 directly follows 7 and carries the administrator alone, with no
    // mustChangePassword key. The flag set by hand just above therefore tells whether an absent
    // key overwrites the stored value.
    service.applySnapshot(e, {snapshot().at(0)}, 8);
    // Reading actif also shows that the row is still there, since a deleted account would give no
    // value to read.
    EXPECT_EQ(n(QStringLiteral("SELECT actif FROM utilisateurs WHERE uuid = 'u-caisse'")), 0);
    EXPECT_EQ(n(QStringLiteral("SELECT doitChangerMotDePasse FROM utilisateurs WHERE uuid = 'u-admin'")), 1)
        << "a snapshot without the flag leaves it as this device holds it";
}

// The "must change password" flag travels with the account: a temporary password given on the
// principal device is to be changed at the first sign-in here too.
TEST_F(SecuriteEntreprise, TheMustChangePasswordFlagOfASnapshotIsKeptOnInsertAndOnUpdate) {
    const auto drapeau = [&](const QString& uuid) {
        return n(QStringLiteral("SELECT doitChangerMotDePasse FROM utilisateurs WHERE uuid = ?"), {uuid});
    };
    QList<QVariantMap> s = snapshot();
    // Just the cashier gets the key, so the same snapshot covers both a present and an absent flag
    // on insert.
    s[1].insert(QStringLiteral("mustChangePassword"), true);
    service.applySnapshot(e, s, 1);
    EXPECT_EQ(drapeau(QStringLiteral("u-caisse")), 1);
    EXPECT_EQ(drapeau(QStringLiteral("u-admin")), 0) << "absent on a new account: no change asked";

    // An explicit false clears the flag, unlike a missing key, which leaves an existing account as
    // it is.
    s[1].insert(QStringLiteral("mustChangePassword"), false);
    s[1].insert(QStringLiteral("userRevision"), 2);
    service.applySnapshot(e, s, 2);
    EXPECT_EQ(drapeau(QStringLiteral("u-caisse")), 0);

    // A plain QVariant conversion would turn this non-empty text into true, so the refusal shows
    // that the type itself is checked. Revision 3 is the next one after 2, which rules out a
    // revision refusal.
    s[1].insert(QStringLiteral("mustChangePassword"), QStringLiteral("oui"));
    s[1].insert(QStringLiteral("userRevision"), 3);
    EXPECT_FALSE(refus(s, 3).isEmpty()) << "a flag that is not a boolean breaks the contract";
}

// All the calls use revision 1 on a device without a held revision. The last one can succeed with
// that number just because the refusals before it stored nothing.
TEST_F(SecuriteEntreprise,
       ASnapshotWithoutAnActiveAdministratorOrWithTwoPermissionSetsForOneRoleIsRefusedWhole) {
    QList<QVariantMap> inactif = snapshot();
    inactif[0].insert(QStringLiteral("active"), false);
    // u-caisse gives the role two permissions and u-3 gives it one. A role has a single set of
    // rows in role_permissions, so both cannot be honoured.
    QList<QVariantMap> incoherent = snapshot();
    incoherent << utilisateur(QStringLiteral("u-3"), QStringLiteral("coumba"),
                              QStringLiteral("caissier_boutique"), {QStringLiteral("ventes.creer")});
    // The same two permissions as u-caisse but reversed, so a comparison of the lists in order
    // would wrongly see a conflict.
    QList<QVariantMap> memeOrdre = snapshot();
    memeOrdre << utilisateur(QStringLiteral("u-3"), QStringLiteral("coumba"),
                             QStringLiteral("caissier_boutique"),
                             {QStringLiteral("clients.voir"), QStringLiteral("ventes.creer")});
    QList<QVariantMap> inconnu = snapshot();
    inconnu[1].insert(QStringLiteral("roleCode"), QStringLiteral("gerant_absent"));
    EXPECT_EQ(refus(inactif, 1), EnterpriseSecurityLocalApplyService::messageSansAdministrateur());
    EXPECT_EQ(refus(incoherent, 1), EnterpriseSecurityLocalApplyService::messagePermissionsIncoherentes());
    EXPECT_EQ(refus(inconnu, 1), EnterpriseSecurityLocalApplyService::messageRoleIntrouvable());
    EXPECT_EQ(refus({}, 1), EnterpriseSecurityLocalApplyService::messageIncomplet());
    // Has to come before the accepted snapshot below, which writes the state row.
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM sync_enterprise_security_state")), 0);
    EXPECT_EQ(refus(memeOrdre, 1), QString()) << "the same permissions in another order";
}

TEST_F(SecuriteEntreprise, ALoginTakenHereByAnotherAccountLeavesThatUserOutAndAppliesTheRest) {
    service.applySnapshot(e, snapshot(), 1);
    // Renames the cashier's row into a different local account that holds the login coumba. After
    // this no row has the uuid u-caisse, so the next snapshot has to create that account again.
    base.db().execute(
        QStringLiteral("UPDATE utilisateurs SET uuid = 'u-local', nomUtilisateurNormalise = 'coumba' "
                       "WHERE uuid = 'u-caisse'"));
    QList<QVariantMap> s = snapshot();
    // The permissions equal those of u-caisse, otherwise the whole snapshot would be refused for
    // its role and the login conflict would not be reached.
    s << utilisateur(QStringLiteral("u-3"), QStringLiteral("coumba"), QStringLiteral("caissier_boutique"),
                     {QStringLiteral("ventes.creer"), QStringLiteral("clients.voir")});
    // The conflict does not throw: the call returns, and refuses maps the uuid of the account left
    // out to a reason.
    const auto resultat = service.applySnapshot(e, s, 2);
    EXPECT_EQ(resultat.refuses.keys(), QStringList{QStringLiteral("u-3")});
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM utilisateurs WHERE uuid = 'u-3'")), 0);
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM utilisateurs WHERE uuid = 'u-caisse'")), 1);
    // The reason is text meant to be shown or logged, so it must not carry the password hash.
    EXPECT_FALSE(resultat.refuses.value(QStringLiteral("u-3")).contains(base64(32, 'h')));
}

} // namespace

// A later pull brings only the accounts changed since, each one the change of one security
// revision (the one it expected, plus one). Held ones are skipped, the next applied in order, a
// gap or the loss of the last administrator refuses them all, and an account whose own change
// is still queued here keeps this device's rows.
TEST_F(SecuriteEntreprise, LaterAccountChangesApplyOneRevisionAfterAnother) {
    // A change that expects revision attendue brings attendue + 1: with 3 it moves the enterprise
    // from 3 to 4. The user revision is a separate count, kept for the account.
    const auto changement = [&](const QString& role, const QStringList& permissions, qint64 attendue,
                                qint64 revisionUtilisateur, bool actif = true) {
        QVariantMap u = utilisateur(QStringLiteral("u-caisse"), QStringLiteral("binta"), role, permissions,
                                    actif, revisionUtilisateur);
        u.insert(QStringLiteral("expectedSecurityRevision"), attendue);
        return u;
    };
    // As text, so that a failure shows the sentence.
    const auto refusDelta = [&](const QList<QVariantMap>& s) {
        try {
            service.applyChanges(e, s);
        } catch (const EnterpriseSecurityLocalApplyException& erreur) {
            return erreur.message().toStdString();
        }
        return std::string();
    };
    const auto role = [&] {
        return base.db()
            .scalar(QStringLiteral("SELECT r.code FROM utilisateurs u JOIN roles r ON r.id = u.roleId WHERE "
                                   "u.uuid = 'u-caisse'"))
            ->toString();
    };
    // Needs a state row, so it is called after the snapshot below; before that, the test counts
    // the rows instead.
    const auto revision = [&] {
        return n(QStringLiteral(
                     "SELECT securityRevision FROM sync_enterprise_security_state WHERE entrepriseId = ?"),
                 {e});
    };

    // No revision held here yet: the first change starts the count, and a gap after it is one.
    EXPECT_EQ(refusDelta({changement(QStringLiteral("administrateur"), {}, 1, 2),
                          changement(QStringLiteral("administrateur"), {}, 3, 3)}),
              EnterpriseSecurityLocalApplyService::messageRevisionIncomplete().toStdString());
    // The first change would have brought 2 and the second expects 3. The page is refused as a
    // whole, so not even the first change leaves a state row, and the snapshot that follows can
    // start at 3.
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM sync_enterprise_security_state")), 0);
    service.applySnapshot(e, snapshot(), 3);

    // Revision 3 → 4 then 4 → 5 in one page; the role's permissions follow the last one.
    service.applyChanges(
        e, {changement(QStringLiteral("administrateur"), {QStringLiteral("ventes.creer")}, 3, 2),
            changement(QStringLiteral("caissier_boutique"), {QStringLiteral("clients.voir")}, 4, 3)});
    EXPECT_EQ(revision(), 5);
    EXPECT_EQ(role(), QStringLiteral("caissier_boutique"));
    // The role had two permissions from the snapshot and now has the single one of the last
    // change.
    EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE roleId = ?"), {caissier}), 1);
    EXPECT_EQ(n(QStringLiteral("SELECT userRevision FROM sync_enterprise_security_users WHERE userUuid = "
                               "'u-caisse'")),
              3);

    QVariantMap adminInactif =
        utilisateur(QStringLiteral("u-admin"), QStringLiteral("awa"), QStringLiteral("administrateur"),
                    {QStringLiteral("ventes.creer")}, false, 2);
    // Expecting 5, the revision held, makes this a valid next step, so the refusal can come from
    // the administrator rule alone. The cashier is back in caissier_boutique and cannot stand in.
    adminInactif.insert(QStringLiteral("expectedSecurityRevision"), 5);
    struct Cas {
        const char* nom;
        QList<QVariantMap> changements;
        std::string message;
    };
    const Cas refuses[] = {
        {"a gap",
         {changement(QStringLiteral("administrateur"), {}, 6, 4)},
         EnterpriseSecurityLocalApplyService::messageRevisionIncomplete().toStdString()},
        {"the next one, then a gap",
         {changement(QStringLiteral("administrateur"), {}, 5, 4),
          changement(QStringLiteral("administrateur"), {}, 7, 5)},
         EnterpriseSecurityLocalApplyService::messageRevisionIncomplete().toStdString()},
        {"the last administrator made inactive",
         {adminInactif},
         EnterpriseSecurityLocalApplyService::messageSansAdministrateur().toStdString()},
    };
    // Every case starts from revision 5, which the checks after each refusal confirm. In the
    // second case the first change alone would have given 6 and a new role, so they also show that
    // it was undone.
    for (const Cas& c : refuses) {
        EXPECT_EQ(refusDelta(c.changements), c.message) << c.nom;
        EXPECT_EQ(revision(), 5) << c.nom;
        EXPECT_EQ(role(), QStringLiteral("caissier_boutique")) << c.nom;
        EXPECT_EQ(n(QStringLiteral("SELECT actif FROM utilisateurs WHERE uuid = 'u-admin'")), 1) << c.nom;
    }

    // Already held: nothing moves.
    service.applyChanges(e, {changement(QStringLiteral("administrateur"), {}, 4, 3)});
    // The change expects 4 and so brings 5, which is already held. It is skipped without an
    // exception, and its different role is not applied.
    EXPECT_EQ(revision(), 5);
    EXPECT_EQ(role(), QStringLiteral("caissier_boutique"));

    // This device's own change of the account still waits in its queue: the revision moves on,
    // the rows stay as this device made them.
    base.db().execute(
        QStringLiteral(
            "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
            "createdAtUtc, updatedAtUtc, sourceDeviceId, localVersion, entrepriseId, etablissementId) "
            "SELECT 'evt-local', 'enterpriseSecurity', 'u-caisse', 'update', '{}', 'pending', 'd', "
            "'d', 'ici', 1, entrepriseId, id FROM etablissements WHERE entrepriseId = ? LIMIT 1"),
        {e});
    service.applyChanges(e, {changement(QStringLiteral("administrateur"), {}, 5, 4)});
    // The revision has to advance although the rows are kept; otherwise a following change that
    // expects 6 would look like a gap.
    EXPECT_EQ(revision(), 6);
    EXPECT_EQ(role(), QStringLiteral("caissier_boutique"));
}
