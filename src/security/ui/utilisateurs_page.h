#pragma once

#include "security/role.h"
#include "security/utilisateur.h"
#include "ui/page.h"

#include <QHash>
#include <QList>
#include <memory>
#include <optional>

namespace zelvan {

class CardListView;
class FilterDropdown;
class ListTileCard;
class RoleService;
class SearchField;
class SecurityContextService;
class StyledLabel;
class UtilisateurService;
class ZelvanModuleScaffold;

// The accounts of the active enterprise, with a search and two filters; per account,
// modification, deactivation or reactivation and a password reset, each under its code.
class UtilisateursPage : public Page {
    Q_OBJECT
public:
    UtilisateursPage(UtilisateurService& utilisateurs, RoleService& roles, SecurityContextService& securite,
                     QWidget* parent = nullptr);
    ~UtilisateursPage() override;

    bool chargement() const { return m_chargement; }
    // The accounts that pass the search and the filters, in the service's order.
    QList<Utilisateur> filtres() const;
    SearchField* recherche() const { return m_recherche; }
    FilterDropdown* filtreRole() const { return m_filtreRole; }
    FilterDropdown* filtreStatut() const { return m_filtreStatut; }
    CardListView* liste() const { return m_liste; }
    StyledLabel* compte() const { return m_compte; }
    ListTileCard* carte(qint64 utilisateurId) const;

    // On a joining device accounts are managed on the principal device: the page says so
    // and offers no creation, edit, status change or password reset.
    void setComptesGeresAilleurs(bool ailleurs);
    bool comptesGeresAilleurs() const { return m_comptesGeresAilleurs; }
    static QString texteComptesGeresAilleurs();

    void charger();
    void ouvrirFormulaire(const std::optional<Utilisateur>& utilisateur);
    void changerStatut(const Utilisateur& utilisateur);
    void reinitialiser(const Utilisateur& utilisateur);

protected:
    void retranslate() override;

private:
    void rafraichirAffichage();
    ListTileCard* carteUtilisateur(const Utilisateur& utilisateur);
    void majOptionsFiltres();

    UtilisateurService& m_utilisateurs;
    RoleService& m_roles;
    SecurityContextService& m_securite;
    QString m_recherche_texte;
    QList<Utilisateur> m_comptes;
    QList<Role> m_listeRoles;
    QHash<qint64, Role> m_rolesParId;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    std::optional<qint64> m_filtreRoleId;
    std::optional<bool> m_filtreActif;

    ZelvanModuleScaffold* m_cadre;
    CardListView* m_liste;
    SearchField* m_recherche;
    FilterDropdown* m_filtreRole;
    FilterDropdown* m_filtreStatut;
    StyledLabel* m_compte;
    QWidget* m_ajouter = nullptr;
    StyledLabel* m_ailleurs = nullptr;
    bool m_comptesGeresAilleurs = false;
};

} // namespace zelvan
