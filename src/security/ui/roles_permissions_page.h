/*
 * Keeps the loading, error and data state behind a searchable list of roles. charger() replaces
 * that state, afficher() draws from it, and ouvrir() leads to one role and reloads on return.
 */
#pragma once

#include "security/role.h"
#include "ui/page.h"

#include <QHash>
#include <memory>
#include <optional>

namespace zelvan {

class CardListView;
class ListTileCard;
class RoleService;
class PermissionService;
class SearchField;
class SecurityContextService;
class ZelvanModuleScaffold;

// The roles of the active enterprise with their numbers of users and permissions; a tap
// opens the role's permissions.
class RolesPermissionsPage : public Page {
    Q_OBJECT
public:
    RolesPermissionsPage(RoleService& roles, PermissionService& permissions, SecurityContextService& securite,
                         QWidget* parent = nullptr);
    ~RolesPermissionsPage() override;

    bool chargement() const { return m_chargement; }
    SearchField* recherche() const { return m_recherche; }
    CardListView* liste() const { return m_liste; }
    ListTileCard* carte(const QString& codeRole) const;
    void charger();
    void ouvrir(const Role& role);

protected:
    void retranslate() override;

private:
    void afficher();

    // The three services are held by reference, not owned, and are passed on to the detail pages;
    // they must outlive both.
    RoleService& m_service;
    PermissionService& m_permissionService;
    SecurityContextService& m_securite;
    QList<Role> m_roles;
    // Both counts are keyed by role id; a missing key counts as 0.
    QHash<qint64, int> m_utilisateurs;
    QHash<qint64, int> m_permissions;
    // True until the first read ends, in success or failure; later reads leave it false.
    bool m_chargement = true;
    // Set by a failed read and cleared by the next successful one.
    std::optional<QString> m_erreur;
    ZelvanModuleScaffold* m_cadre;
    CardListView* m_liste;
    SearchField* m_recherche;
};

} // namespace zelvan
