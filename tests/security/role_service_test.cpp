/*
 * Runs RoleService against the database and signed-in session that SecuriteTest supplies, and
 * checks each result with direct SQL counts. The Roles fixture signs in an administrator before
 * building the service on the same security context, so calls pass the permission checks unless a
 * test signs in someone else. Rows that the service would refuse or not offer to create, such as a
 * second enterprise or an editable role, are inserted by SQL. The last test uses a bare test
 * database with no session, because it only reads the permission catalogue.
 */
#include "core/permission_refusee_exception.h"
#include "security/permission_exception.h"
#include "security/permission_service.h"
#include "security/role_exception.h"
#include "security/role_service.h"
#include "security_fixture.h"

#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::messageDe;
using zelvan::test::SecuriteTest;

namespace {} // namespace

class Roles : public SecuriteTest {
protected:
    // The account has to exist before the sign-in. Note that connecter takes the password before
    // the user name. The service receives the same security context twice, for two separate
    // constructor parameters.
    void SetUp() override {
        creerCompte(QStringLiteral("admin"), QStringLiteral("Admin2024"), QStringLiteral("administrateur"));
        auth->connecter(1, QStringLiteral("Admin2024"), QStringLiteral("admin"));
        service = std::make_unique<RoleService>(base.helper(), *securite, *securite, *contexte, *journal,
                                                m_horlogeMachine);
    }
    // Drops the service while the context and journal objects it was built on still exist; the
    // base destructor frees those later.
    void TearDown() override { service.reset(); }

    // The table name is joined into the SQL because a table name cannot be a bound parameter, so
    // pass only literals.
    int lignes(const QString& table) { return compter(QStringLiteral("SELECT COUNT(*) FROM ") + table); }
    // Inserts an active role with systeme = 0 and no grants into enterprise 1 and returns its id.
    // The grant tests need it because affecterPermission refuses system roles such as caissier.
    qint64 roleLibre() {
        return db().rawInsert(
            QStringLiteral("INSERT INTO roles (entrepriseId, code, nom, systeme, actif, dateCreation) "
                           "VALUES (1, 'libre', 'Libre', 0, 1, '2026-01-01T00:00:00.000')"));
    }

    std::unique_ptr<RoleService> service;
};

TEST_F(Roles, SeedingOnlyAddsWhatIsMissing) {
    // Counts taken before any call, so the comparison holds only if enterprise 1 already has all
    // its roles and grants. The second call shows that repeating the seeding adds no duplicates.
    const int roles = lignes(QStringLiteral("roles"));
    const int grants = lignes(QStringLiteral("role_permissions"));
    service->initialiserRolesSystemeEntreprise(1);
    service->initialiserRolesSystemeEntreprise(1);
    EXPECT_EQ(lignes(QStringLiteral("roles")), roles);
    EXPECT_EQ(lignes(QStringLiteral("role_permissions")), grants);

    // An enterprise inserted by SQL has no roles yet, so seeding must create all 6. The global
    // role is not among them, since its entrepriseId is NULL and the count filters on this
    // enterprise.
    const qint64 autre = creerEntreprise(QStringLiteral("Autre"));
    service->initialiserRolesSystemeEntreprise(autre);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM roles WHERE entrepriseId = ?"), {autre}), 6);
    EXPECT_EQ(
        compter(QStringLiteral("SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.roleId "
                               "WHERE r.entrepriseId = ? AND r.code = 'lecture_seule'"),
                {autre}),
        23);

    // Once replicated, an enterprise gets its missing roles but no grant.
    const qint64 repliquee = creerEntreprise(QStringLiteral("Repliquee"));
    // This row is all that separates this enterprise from the previous one, so it must be in place
    // before seeding. The role count stays at 6 while the grants drop to 0.
    db().rawInsert(
        QStringLiteral(
            "INSERT INTO sync_enterprise_security_state (entrepriseId, securityRevision, appliedAtUtc) "
            "VALUES (?, 1, '2026-01-01T00:00:00.000Z')"),
        {repliquee});
    service->initialiserRolesSystemeEntreprise(repliquee);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM roles WHERE entrepriseId = ?"), {repliquee}), 6);
    EXPECT_EQ(
        compter(QStringLiteral("SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.roleId "
                               "WHERE r.entrepriseId = ?"),
                {repliquee}),
        0);

    // Comparing the count around the failing call shows that an unknown enterprise leaves no roles
    // behind.
    const int avant = lignes(QStringLiteral("roles"));
    EXPECT_EQ(messageDe([&] { service->initialiserRolesSystemeEntreprise(999); }),
              QStringLiteral("Entreprise incompatible."));
    EXPECT_EQ(lignes(QStringLiteral("roles")), avant);
}

TEST_F(Roles, ListsAvailableRolesByNameWithTheGlobalRoleLast) {
    // Inactive roles must be left out. Of the 6 roles of enterprise 1, comptable is switched off,
    // which leaves 5; the global role brings the list back to 6 names.
    db().rawUpdate(
        QStringLiteral("UPDATE roles SET actif = 0 WHERE code = 'comptable' AND entrepriseId = 1"));
    QStringList noms;
    for (const auto& r : service->listerRolesDisponibles())
        noms << r.nom;
    EXPECT_EQ(noms, (QStringList{QStringLiteral("Administrateur"), QStringLiteral("Caissier"),
                                 QStringLiteral("Gérant"), QStringLiteral("Lecture seule"),
                                 QStringLiteral("Magasinier"), QStringLiteral("Super administrateur")}));
}

TEST_F(Roles, GrantsOfARoleAndCounts) {
    const auto permissions = service->recupererPermissionsDuRole(roleId(QStringLiteral("caissier")));
    EXPECT_EQ(permissions.size(), 22);
    // Checks neighbouring pairs, so the whole list is in ascending module order. Equal neighbours
    // are accepted because one module can hold several permissions.
    for (int i = 1; i < permissions.size(); ++i)
        EXPECT_LE(permissions[i - 1].module.compare(permissions[i].module, Qt::CaseInsensitive), 0);

    // The other enterprise is seeded first so that its caissier role really exists. Without that,
    // roleId would return 0 and the refusal would not prove that a foreign role is rejected.
    const qint64 autre = creerEntreprise(QStringLiteral("Autre"));
    service->initialiserRolesSystemeEntreprise(autre);
    EXPECT_EQ(
        messageDe([&] { service->recupererPermissionsDuRole(roleId(QStringLiteral("caissier"), autre)); }),
        QStringLiteral("Rôle invalide ou entreprise incompatible."));

    // The second account is created inactive and still counts, which gives 2 for caissier. The
    // administrator comes from SetUp. A role without accounts has no key in the result, rather
    // than a key with value 0.
    creerCompte(QStringLiteral("c1"), QStringLiteral("Caisse2024"), QStringLiteral("caissier"));
    creerCompte(QStringLiteral("c2"), QStringLiteral("Caisse2024"), QStringLiteral("caissier"), 1, 1, false);
    const auto comptes = service->compterUtilisateursParRole();
    EXPECT_EQ(comptes.value(roleId(QStringLiteral("caissier"))), 2);
    EXPECT_EQ(comptes.value(roleId(QStringLiteral("administrateur"))), 1);
    EXPECT_FALSE(comptes.contains(roleId(QStringLiteral("gerant"))));
}

TEST_F(Roles, GrantAndWithdrawOnANonSystemRole) {
    // A second service on the same session, this time with a callback, so the test can count how
    // often a change asks for a reload.
    int rechargements = 0;
    RoleService avecRappel(base.helper(), *securite, *securite, *contexte, *journal, m_horlogeMachine,
                           std::function<void()>([&] { ++rechargements; }));
    const qint64 libre = roleLibre();

    EXPECT_EQ(messageDe([&] {
                  avecRappel.affecterPermission(roleId(QStringLiteral("caissier")),
                                                QStringLiteral("ventes.voir"));
              }),
              QStringLiteral("Un rôle système est protégé."));
    EXPECT_THROW(avecRappel.affecterPermission(libre, QStringLiteral("ventes.inexistant")),
                 PermissionException);
    // Neither refusal, the protected role or the unknown code, may trigger a reload or leave a
    // journal entry.
    EXPECT_EQ(rechargements, 0);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE module = 'roles'")), 0);

    // The padded, upper-case code must resolve to the catalogue entry ventes.voir.
    avecRappel.affecterPermission(libre, QStringLiteral("  VENTES.VOIR "));
    const auto accordees = avecRappel.recupererPermissionsDuRole(libre);
    ASSERT_EQ(accordees.size(), 1);
    EXPECT_EQ(accordees[0].code, QStringLiteral("ventes.voir"));
    EXPECT_EQ(rechargements, 1);
    // The journal trims the description; the code keeps the caller's capitals and inner blanks.
    EXPECT_EQ(
        compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action = 'ajout_permission' AND "
                               "entiteType = 'role' AND entiteId = ? AND description = ?"),
                {libre, QStringLiteral("Ajout de la permission   VENTES.VOIR")}),
        1);

    avecRappel.retirerPermission(libre, QStringLiteral("ventes.voir"));
    avecRappel.retirerPermission(libre, QStringLiteral("ventes.voir")); // not held: no error
    EXPECT_TRUE(avecRappel.recupererPermissionsDuRole(libre).isEmpty());
    // The second withdrawal removes nothing but is journalled all the same, hence 2 entries.
    EXPECT_EQ(
        compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action = 'retrait_permission'")), 2);
}

TEST_F(Roles, ChangesNeedTheModifyCode) {
    // The role goes in by SQL, which needs no permission. The service built in SetUp is reused
    // after the change of account because it reads the shared context at each call.
    const qint64 libre = roleLibre();
    auth->deconnecter();
    creerCompte(QStringLiteral("caisse"), QStringLiteral("Caisse2024"), QStringLiteral("caissier"));
    auth->connecter(1, QStringLiteral("Caisse2024"), QStringLiteral("caisse"));
    EXPECT_THROW(service->affecterPermission(libre, QStringLiteral("ventes.voir")),
                 PermissionRefuseeException);
    EXPECT_THROW(service->compterUtilisateursParRole(), PermissionRefuseeException);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE roleId = ?"), {libre}), 0);
}

// Lookup trims and ignores case, so " Ventes.Creer " finds an id above 0. An unknown code throws
// instead of returning 0, so callers need no check on the result.
TEST(PermissionCatalogue, ListsAndResolvesCodes) {
    zelvan::test::TestDatabase base;
    PermissionService service(base.helper());
    const auto toutes = service.listerPermissions();
    EXPECT_EQ(toutes.size(), 107);
    EXPECT_GT(PermissionService::exigerPermissionId(base.db(), QStringLiteral(" Ventes.Creer ")), 0);
    EXPECT_THROW(PermissionService::exigerPermissionId(base.db(), QStringLiteral("ventes.tout")),
                 PermissionException);
}
