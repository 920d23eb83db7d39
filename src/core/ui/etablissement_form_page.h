/*
 * Declares the form used both to create and to edit an establishment. The page keeps copies of the
 * enterprise and the establishment, so the caller's objects may go away, while the service is held
 * by reference and must outlive it.
 */
#pragma once

#include "ui/forms/text_field_group.h"

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "ui/page.h"

#include <memory>
#include <optional>

namespace zelvan {

class EnregistrementFormulaire;

class EtablissementService;
class SwitchRow;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// Adds or edits an establishment of one enterprise; closes with true once saved.
class EtablissementFormPage : public Page {
    Q_OBJECT
public:
    EtablissementFormPage(EtablissementService& service, const Entreprise& entreprise,
                          const std::optional<Etablissement>& etablissement = std::nullopt,
                          QWidget* parent = nullptr);
    ~EtablissementFormPage() override;

    // Finds a field by the key it was created with, such as "code" or "nom".
    TextField* champ(const QString& nom) const;
    SwitchRow* principal() const { return m_principal; }
    SwitchRow* actif() const { return m_actif; }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    bool enregistrement() const;
    // Runs on a click of the save button and can also be called directly, with the same checks.
    void enregistrer();

protected:
    void retranslate() override;

private:
    Entreprise m_entreprise;
    // Empty for a creation, set for an edit; it keeps the starting values and is not updated by
    // typing.
    std::optional<Etablissement> m_etablissement;
    EtablissementService& m_service;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
    ZelvanModuleScaffold* m_cadre;
    class QLabel* m_entete;
    TextFieldGroup m_champs;
    SwitchRow* m_principal;
    SwitchRow* m_actif;
    ZelvanButton* m_enregistrer;
};

} // namespace zelvan
