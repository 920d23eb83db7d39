#pragma once

#include "security/permission.h"
#include "security/role.h"
#include "ui/page.h"

#include <QSet>
#include <memory>
#include <optional>

namespace zelvan {

class SecurityContextService;

class CardListView;
class PermissionService;
class RoleService;
class SwitchRow;
class ZelvanModuleScaffold;

// One role's permissions grouped by module, a switch per permission. Only a role that is
// not a system role, for a holder of "utilisateurs.modifier", can have its grants changed.
class RolePermissionsDetailPage : public Page {
    Q_OBJECT
public:
    // The module's name as shown, by module code; any other module keeps its code.
    static QString nomModule(const QString& module);

    RolePermissionsDetailPage(RoleService& roles, PermissionService& permissions,
                              SecurityContextService& securite, const Role& role, QWidget* parent = nullptr);
    ~RolePermissionsDetailPage() override;

    bool chargement() const { return m_chargement; }
    bool modifiable() const;
    SwitchRow* interrupteur(const QString& code) const;
    CardListView* liste() const { return m_liste; }
    void changer(const QString& code, bool accorder);

protected:
    void retranslate() override;

private:
    void charger();
    void afficher();

    Role m_role;
    RoleService& m_roles;
    PermissionService& m_permissionsService;
    SecurityContextService& m_securite;
    QList<Permission> m_permissions;
    QSet<QString> m_accordees;
    bool m_chargement = true;
    std::optional<QString> m_enCours;
    ZelvanModuleScaffold* m_cadre;
    CardListView* m_liste;
};

} // namespace zelvan
