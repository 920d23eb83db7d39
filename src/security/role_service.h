#pragma once

#include "core/database_executor.h"
#include "security/permission.h"
#include "security/role.h"

#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace zelvan {

class CrochetSecuriteEntreprise;

class AuditWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;
class SecurityContextService;

// Gives each enterprise its system roles, lists the roles a user may be given, reads and
// changes a role's grants and counts the users of each role.
class RoleService {
public:
    // `securityContext` is who the audit entries name and whose rights are reloaded after a
    // change of grants; `permissionsChanged` absent: that reload.
    RoleService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer,
                SecurityContextService& securityContext, EnterpriseContextService& contexte,
                AuditWriter& journal, Horloge& horloge,
                std::optional<std::function<void()>> permissionsChanged = std::nullopt);
    ~RoleService();

    // Creates what is missing of the enterprise's six system roles and, unless its security
    // state is replicated, their grants. Throws RoleException "Entreprise incompatible." for an
    // unknown enterprise.
    void initialiserRolesSystemeEntreprise(qint64 entrepriseId);
    // The same inside the caller's transaction.
    // `horodatage`: the creation date of the roles written; none: the machine's clock.
    static void
    initialiserRolesSystemeEntrepriseAvecExecutor(DatabaseExecutor& executor, qint64 entrepriseId,
                                                  std::optional<QString> horodatage = std::nullopt);
    // The active roles of the active enterprise by name, the global role last; seeds first.
    QList<Role> listerRolesDisponibles();
    QList<Permission> recupererPermissionsDuRole(qint64 roleId);
    // Role id to number of users (inactive ones included); requires "utilisateurs.voir".
    QHash<qint64, int> compterUtilisateursParRole();
    // Both require "utilisateurs.modifier" and refuse a system role.
    void affecterPermission(qint64 roleId, const QString& codePermission);
    void retirerPermission(qint64 roleId, const QString& codePermission);

    // The hook told, inside the transaction, of the users whose role's permissions changed.
    void brancherCrochetSecurite(const CrochetSecuriteEntreprise* crochet) { m_crochetSecurite = crochet; }

private:
    static Role roleAccessible(DatabaseExecutor& executor, qint64 roleId, qint64 entrepriseId);
    void changerPermission(qint64 roleId, const QString& codePermission, bool accorder);

    DatabaseHelper& m_db;
    SecurityContextService& m_security;
    PermissionAuthorizer& m_authorizer;
    std::function<void()> m_permissionsChanged;
    EnterpriseContextService& m_contexte;
    AuditWriter& m_journal;
    Horloge& m_horloge;
    const CrochetSecuriteEntreprise* m_crochetSecurite = nullptr;
};

} // namespace zelvan
