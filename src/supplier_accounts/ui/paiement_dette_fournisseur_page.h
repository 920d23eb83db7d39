#pragma once

#include "supplier_accounts/dette_fournisseur.h"
#include "supplier_accounts/reglement_fournisseur.h"
#include "ui/page.h"

#include <memory>
#include <optional>

namespace zelvan {

class AmountField;
class ChampMultiligne;
class EnregistrementFormulaire;
class PrimaryButton;
class ReglementFournisseurService;
class SelectField;
class StyledLabel;
class TextField;
class ZelvanModuleScaffold;

// The form that drafts a settlement voucher for one supplier debt, or edits a draft: the
// amount (what the draft holds, else the whole rest), a transaction reference, the mode and
// a note. Closes with true once the draft is saved; the service checks everything again.
class PaiementDetteFournisseurPage : public Page {
    Q_OBJECT
public:
    PaiementDetteFournisseurPage(ReglementFournisseurService& reglements, const DetteFournisseur& dette,
                                 std::optional<ReglementFournisseur> reglement, QWidget* parent = nullptr);
    ~PaiementDetteFournisseurPage() override;

    void enregistrer();
    bool enCours() const;

    AmountField* montant() const { return m_montant; }
    TextField* referencePaiement() const { return m_reference; }
    SelectField* mode() const { return m_mode; }
    ChampMultiligne* observation() const { return m_observation; }
    PrimaryButton* bouton() const { return m_bouton; }

    // The amount as the form reads it: trimmed, every "," a "."; none when it is no number.
    static std::optional<double> lireMontant(const QString& texte);
    // The check against what the debt still owes: the message, empty when accepted.
    static QString erreurMontant(const QString& texte, double resteDu);
    // The six modes a settlement offers, in their order (no credit, no mixed payment).
    static QStringList modesProposes();

protected:
    void retranslate() override;

private:
    void majEtat();

    ReglementFournisseurService& m_reglements;
    DetteFournisseur m_dette;
    std::optional<ReglementFournisseur> m_reglement;

    ZelvanModuleScaffold* m_cadre;
    StyledLabel* m_fournisseur;
    StyledLabel* m_details;
    AmountField* m_montant;
    TextField* m_reference;
    SelectField* m_mode;
    ChampMultiligne* m_observation;
    PrimaryButton* m_bouton;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
};

} // namespace zelvan
