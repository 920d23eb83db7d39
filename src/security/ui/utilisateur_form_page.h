/*
 * Gives the interface of a form page that serves both for creating and for editing an account,
 * told apart by the optional `utilisateur` passed in. The accessors hand out the page's own
 * widgets, and `chargement()` and `enregistrement()` report its progress.
 */
#pragma once

#include "security/role.h"
#include "security/utilisateur.h"
#include "ui/forms/module_form_skeleton.h"
#include "ui/page.h"

#include <memory>
#include <optional>

namespace zelvan {

class EnregistrementFormulaire;

class SecurityContextService;

class RoleService;
class SelectField;
class SwitchRow;
class TextField;
class UtilisateurService;
class ZelvanButton;

// Creates an account with a temporary password, or modifies one. It closes with true once
// the service has saved; every rule beyond the field checks is the service's.
class UtilisateurFormPage : public Page {
    Q_OBJECT
public:
    UtilisateurFormPage(UtilisateurService& utilisateurs, RoleService& roles,
                        SecurityContextService& securite,
                        const std::optional<Utilisateur>& utilisateur = std::nullopt,
                        QWidget* parent = nullptr);
    // Declared here and defined where `EnregistrementFormulaire` is complete: `m_sauvegarde` is a
    // `unique_ptr` to a type only forward-declared here, and deleting it needs the full type.
    ~UtilisateurFormPage() override;

    bool chargement() const { return m_chargement; }
    bool enregistrement() const;
    TextField* nomComplet() const { return m_nomComplet; }
    TextField* nomUtilisateur() const { return m_nomUtilisateur; }
    SelectField* role() const { return m_role; }
    TextField* motDePasse() const { return m_motDePasse; }
    TextField* confirmation() const { return m_confirmation; }
    SwitchRow* actif() const { return m_actif; }
    SwitchRow* doitChanger() const { return m_doitChanger; }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    void enregistrer();

protected:
    void retranslate() override;

private:
    void charger();

    std::optional<Utilisateur> m_utilisateur;
    // The three services are held by reference, so they must outlive the page.
    UtilisateurService& m_utilisateurs;
    RoleService& m_roles;
    SecurityContextService& m_securite;
    QList<Role> m_offerts;
    std::optional<qint64> m_roleChoisi;
    // Starts true, so the page counts as loading from its construction.
    bool m_chargement = true;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;

    ModuleFormSkeleton m_squelette;
    TextField* m_nomComplet;
    TextField* m_nomUtilisateur;
    SelectField* m_role;
    // Both password fields start null, so a caller of `motDePasse()` or `confirmation()` must
    // check the pointer.
    TextField* m_motDePasse = nullptr;
    TextField* m_confirmation = nullptr;
    SwitchRow* m_actif;
    SwitchRow* m_doitChanger;
    ZelvanButton* m_enregistrer;
};

} // namespace zelvan
