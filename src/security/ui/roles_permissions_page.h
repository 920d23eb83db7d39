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
class SearchField;
class ZelvanModuleScaffold;

// The roles of the active enterprise with their numbers of users and permissions; a tap
// opens the role's permissions.
class RolesPermissionsPage : public Page {
    Q_OBJECT
public:
    explicit RolesPermissionsPage(QWidget* parent = nullptr);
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

    std::unique_ptr<RoleService> m_service;
    QList<Role> m_roles;
    QHash<qint64, int> m_utilisateurs;
    QHash<qint64, int> m_permissions;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    ZelvanModuleScaffold* m_cadre;
    CardListView* m_liste;
    SearchField* m_recherche;
};

} // namespace zelvan
