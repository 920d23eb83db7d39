/*
 * Seeds, lists and edits roles within the limits of one enterprise. Calls that act for the user
 * take the enterprise from the context service instead of trusting a parameter, and a role id
 * given from outside passes through `roleAccessible` before its grants are read or changed. Grants
 * and withdrawals share `changerPermission`, which checks, writes and notifies the hook in one
 * transaction, then has the rights reloaded and an audit entry recorded.
 */
#include "security/role_service.h"

#include "core/audit_writer.h"
#include "core/autorisations_systeme.h"
#include "core/crochet_securite_entreprise.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "security/permission_service.h"
#include "security/role_exception.h"
#include "security/security_context_service.h"

namespace zelvan {

RoleService::RoleService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer,
                         SecurityContextService& securityContext, EnterpriseContextService& contexte,
                         AuditWriter& journal, Horloge& horloge,
                         std::optional<std::function<void()>> permissionsChanged)
    : m_db(databaseHelper), m_security(securityContext), m_authorizer(permissionAuthorizer),
      m_contexte(contexte), m_journal(journal), m_horloge(horloge) {
    if (permissionsChanged) {
        // An optional holding an empty function is accepted too: `changerPermission` tests the
        // function before calling it, so nothing is then reloaded.
        m_permissionsChanged = std::move(*permissionsChanged);
    } else {
        // The lambda keeps the address of the security context, not `this`, so it depends on that
        // context alone, which has to outlive the service.
        SecurityContextService* security = &m_security;
        m_permissionsChanged = [security] { security->recharger(); };
    }
}

RoleService::~RoleService() = default;

void RoleService::initialiserRolesSystemeEntreprise(qint64 entrepriseId) {
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        // The date comes from the injected clock here, because the static variant has no instance
        // to take one from.
        initialiserRolesSystemeEntrepriseAvecExecutor(txn, entrepriseId,
                                                      DateIso::local(m_horloge.maintenant()));
    });
}

void RoleService::initialiserRolesSystemeEntrepriseAvecExecutor(DatabaseExecutor& txn, qint64 entrepriseId,
                                                                std::optional<QString> horodatage) {
    // Checked before seeding, so that an unknown enterprise id is refused before a role is written
    // for it.
    if (!txn.firstRow(QStringLiteral("SELECT id FROM entreprises WHERE id = ? LIMIT 1"), {entrepriseId}))
        throw RoleException(QStringLiteral("Entreprise incompatible."));
    // Once the enterprise's security data is replicated, its grants are those of the
    // replication: missing roles are still created, but no grant is added back.
    AutorisationsSysteme::initialiser(txn, PorteeAutorisationsSysteme{.entrepriseId = entrepriseId,
                                                                      .respecterReplication = true,
                                                                      .horodatage = std::move(horodatage)});
}

QList<Role> RoleService::listerRolesDisponibles() {
    auto db = m_db.database();
    const auto contexte = m_contexte.exigerAvecExecutor(*db);
    // Seeding comes before the query, so the list already contains roles that were missing until
    // now. This makes the method a writer as well as a reader.
    initialiserRolesSystemeEntreprise(contexte.entrepriseId());
    QList<Role> roles;
    // `entrepriseId IS NULL` evaluates to 0 for a role of the enterprise and 1 for a global one.
    // Sorting on it first puts the enterprise's roles ahead, and names are compared only within
    // each group.
    const auto lignes =
        db->rawQuery(QStringLiteral("SELECT * FROM roles WHERE actif = 1 AND (entrepriseId = ? OR "
                                    "entrepriseId IS NULL) ORDER BY entrepriseId IS NULL, nom COLLATE "
                                    "NOCASE"),
                     {contexte.entrepriseId()});
    for (const auto& ligne : lignes)
        roles.append(Role::fromMap(ligne));
    return roles;
}

// The gate for role ids that come from a caller. A role of another enterprise and an id that does
// not exist give the same exception, so the caller cannot tell them apart. Inactive roles pass,
// since `actif` is not part of the condition.
Role RoleService::roleAccessible(DatabaseExecutor& executor, qint64 roleId, qint64 entrepriseId) {
    const auto ligne = executor.firstRow(
        QStringLiteral(
            "SELECT * FROM roles WHERE id = ? AND (entrepriseId = ? OR entrepriseId IS NULL) LIMIT 1"),
        {roleId, entrepriseId});
    if (!ligne)
        throw RoleException(QStringLiteral("Rôle invalide ou entreprise incompatible."));
    return Role::fromMap(*ligne);
}

QList<Permission> RoleService::recupererPermissionsDuRole(qint64 roleId) {
    auto db = m_db.database();
    const auto contexte = m_contexte.exigerAvecExecutor(*db);
    // Called for its exception alone: the query below filters on the role id and not on the
    // enterprise, so this line is what keeps another enterprise's grants from being read.
    roleAccessible(*db, roleId, contexte.entrepriseId());
    QList<Permission> permissions;
    const auto lignes = db->rawQuery(
        QStringLiteral(
            "SELECT p.* FROM permissions p INNER JOIN role_permissions rp ON rp.permissionId = p.id "
            "WHERE rp.roleId = ? ORDER BY p.module COLLATE NOCASE, p.action COLLATE NOCASE"),
        {roleId});
    for (const auto& ligne : lignes)
        permissions.append(Permission::fromMap(ligne));
    return permissions;
}

QHash<qint64, int> RoleService::compterUtilisateursParRole() {
    m_authorizer.exiger(QStringLiteral("utilisateurs.voir"));
    auto db = m_db.database();
    const auto contexte = m_contexte.exigerAvecExecutor(*db);
    // The enterprise is bound twice, once for the user and once for the role, so a global role
    // counts only this enterprise's users. The inner join and grouping leave out roles without
    // users: with three users on role 5 and none on role 6, the result holds 5 → 3 and no entry
    // for 6.
    const auto lignes = db->rawQuery(
        QStringLiteral(
            "SELECT u.roleId AS roleId, COUNT(*) AS total FROM utilisateurs u INNER JOIN roles r ON "
            "r.id = u.roleId WHERE u.entrepriseId = ? AND (r.entrepriseId = ? OR r.entrepriseId IS NULL) "
            "GROUP BY u.roleId"),
        {contexte.entrepriseId(), contexte.entrepriseId()});
    QHash<qint64, int> comptes;
    for (const auto& ligne : lignes)
        comptes.insert(ligne.value(QStringLiteral("roleId")).toLongLong(),
                       ligne.value(QStringLiteral("total")).toInt());
    return comptes;
}

void RoleService::affecterPermission(qint64 roleId, const QString& codePermission) {
    changerPermission(roleId, codePermission, true);
}

void RoleService::retirerPermission(qint64 roleId, const QString& codePermission) {
    changerPermission(roleId, codePermission, false);
}

// Common path of granting (`accorder` true) and withdrawing. The right of the caller is checked
// before a transaction is opened; the role and the permission code are checked inside it, ahead of
// the write, on the same executor that performs the write.
void RoleService::changerPermission(qint64 roleId, const QString& codePermission, bool accorder) {
    m_authorizer.exiger(QStringLiteral("utilisateurs.modifier"));
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const auto contexte = m_contexte.exigerAvecExecutor(txn);
        const Role role = roleAccessible(txn, roleId, contexte.entrepriseId());
        if (role.systeme)
            throw RoleException(QStringLiteral("Un rôle système est protégé."));
        const qint64 permissionId = PermissionService::exigerPermissionId(txn, codePermission);
        // Both statements may be repeated: granting a held permission is ignored and withdrawing
        // an absent one deletes no row. The number of rows changed is not looked at, so such a
        // call still goes through the hook, the reload and the audit below.
        if (accorder)
            txn.rawInsert(
                QStringLiteral("INSERT OR IGNORE INTO role_permissions (roleId, permissionId) VALUES (?, ?)"),
                {roleId, permissionId});
        else
            txn.rawDelete(
                QStringLiteral("DELETE FROM role_permissions WHERE roleId = ? AND permissionId = ?"),
                {roleId, permissionId});
        if (m_crochetSecurite) {
            // Every account of the role now holds other permissions.
            QList<qint64> comptes;
            // Restricted to the current enterprise, as a global role may also be carried by users
            // of others.
            for (const auto& ligne : txn.rawQuery(
                     QStringLiteral("SELECT id FROM utilisateurs WHERE roleId = ? AND entrepriseId = ? "
                                    "ORDER BY id"),
                     {roleId, contexte.entrepriseId()}))
                comptes << ligne.value(QStringLiteral("id")).toLongLong();
            // Given the transaction's own executor, so whatever the hook writes through it is
            // committed or undone together with the grant.
            m_crochetSecurite->notifier(txn, contexte.entrepriseId(), contexte.etablissementId(), comptes);
        }
    });
    // After the commit, so that a change to the signed-in user's own role applies at once.
    if (m_permissionsChanged)
        m_permissionsChanged();
    // The audit entry is built once the transaction has returned. An added permission is recorded
    // among the new values and a withdrawn one among the old values, with the code as the caller
    // typed it, not in its normalised form.
    DetailsEntreeAudit details;
    details.entiteType = QStringLiteral("role");
    details.entiteId = roleId;
    const QVariantMap valeurs{{QStringLiteral("permission"), codePermission}};
    if (accorder)
        details.nouvellesValeurs = valeurs;
    else
        details.anciennesValeurs = valeurs;
    m_journal.enregistrerSilencieusement(
        accorder ? QStringLiteral("ajout_permission") : QStringLiteral("retrait_permission"),
        (accorder ? QStringLiteral("Ajout de la permission ") : QStringLiteral("Retrait de la permission ")) +
            codePermission,
        QStringLiteral("roles"), details);
}

} // namespace zelvan
