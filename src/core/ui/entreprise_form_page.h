/*
 * Declares the enterprise form page, whose optional `entreprise` argument selects between editing
 * and creating, with accessors to its inputs and its saving state.
 */
#pragma once

#include <memory>

#include "ui/forms/text_field_group.h"

#include "core/entreprise.h"
#include "ui/page.h"

#include <optional>

namespace zelvan {

class EnregistrementFormulaire;

class EntrepriseService;
class SwitchRow;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// Adds or edits an enterprise; closes with true once the service has saved.
class EntrepriseFormPage : public Page {
    Q_OBJECT
public:
    explicit EntrepriseFormPage(EntrepriseService& service,
                                const std::optional<Entreprise>& entreprise = std::nullopt,
                                QWidget* parent = nullptr);
    ~EntrepriseFormPage() override;

    // `nom` is one of the keys defined in the constructor, such as "raisonSociale" or "ville", not
    // a translated label.
    TextField* champ(const QString& nom) const;
    SwitchRow* actif() const { return m_actif; }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    bool enregistrement() const;
    void enregistrer();

protected:
    void retranslate() override;

private:
    // Empty for a new enterprise. It decides the page title, the starting values and whether the
    // service adds or modifies.
    std::optional<Entreprise> m_entreprise;
    EntrepriseService& m_service;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
    ZelvanModuleScaffold* m_cadre;
    TextFieldGroup m_champs;
    SwitchRow* m_actif;
    ZelvanButton* m_enregistrer;
};

} // namespace zelvan
