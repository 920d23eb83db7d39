#pragma once

#include "cash/recu_caisse.h"
#include "ui/page.h"

#include <memory>
#include <optional>

namespace zelvan {

class AmountField;
class Card;
class ChampMultiligne;
class EnregistrementFormulaire;
class PrimaryButton;
class RecuCaisseService;
class SelectField;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The form that drafts a cash receipt or corrects a draft; it never validates. The drawer's
// balance is shown, and limits a cash-out, only for a mode that feeds the drawer.
class AjouterModifierRecuCaissePage : public Page {
    Q_OBJECT
public:
    AjouterModifierRecuCaissePage(RecuCaisseService& recus, const std::optional<RecuCaisse>& recu,
                                  QWidget* parent = nullptr);
    ~AjouterModifierRecuCaissePage() override;

    void choisirType(const QString& type);
    void enregistrer();

    const QString& type() const { return m_type; }
    const std::optional<double>& solde() const { return m_solde; }
    ZelvanButton* boutonEntree() const { return m_entree; }
    ZelvanButton* boutonSortie() const { return m_sortie; }
    Card* carteSolde() const { return m_carteSolde; }
    StyledLabel* texteSolde() const { return m_texteSolde; }
    AmountField* montant() const { return m_montant; }
    SelectField* motif() const { return m_motif; }
    SelectField* mode() const { return m_mode; }
    TextField* nom() const { return m_nom; }
    PrimaryButton* bouton() const { return m_bouton; }

    // Whether the chosen mode moves the drawer at validation.
    bool modeDeCaisse() const;
    // The amount check; empty when accepted.
    QString erreurMontant(const QString& texte) const;

protected:
    void retranslate() override;

private:
    void majEtat();
    void chargerSolde();

    RecuCaisseService& m_recus;
    std::optional<RecuCaisse> m_recu;
    QString m_type = RecuCaisse::entree;
    std::optional<double> m_solde;
    // Why the balance could not be read (no open register, most often); empty otherwise.
    QString m_refusSolde;

    ZelvanModuleScaffold* m_cadre;
    ZelvanButton* m_entree;
    ZelvanButton* m_sortie;
    Card* m_carteSolde;
    StyledLabel* m_titreSolde;
    StyledLabel* m_texteSolde;
    AmountField* m_montant;
    SelectField* m_motif;
    SelectField* m_mode;
    ChampMultiligne* m_description;
    TextField* m_nom;
    TextField* m_telephone;
    TextField* m_piece;
    ChampMultiligne* m_observations;
    PrimaryButton* m_bouton;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
};

} // namespace zelvan
