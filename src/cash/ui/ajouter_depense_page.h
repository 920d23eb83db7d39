#pragma once

#include "cash/depense_service.h"
#include "ui/page.h"

#include <QDateTime>
#include <memory>
#include <optional>

namespace zelvan {

class AmountField;
class Card;
class ChampDate;
class ChampMultiligne;
class DepenseService;
class EnregistrementFormulaire;
class Horloge;
class PrimaryButton;
class SelectField;
class StyledLabel;
class TextField;
class ZelvanModuleScaffold;

// The form that records one new expense. For a cash expense it says that an outflow will be
// taken from the open register; the register itself is required by the service.
class AjouterDepensePage : public Page {
    Q_OBJECT
public:
    AjouterDepensePage(DepenseService& depenses, Horloge& horloge, QWidget* parent = nullptr);
    ~AjouterDepensePage() override;

    void enregistrer();
    // A day picked in the date field, with the time of day of the moment of picking.
    void choisirJour(const QDate& jour);

    const QDateTime& dateDepense() const { return m_date; }
    SelectField* categorie() const { return m_categorie; }
    AmountField* montant() const { return m_montant; }
    TextField* description() const { return m_description; }
    TextField* beneficiaire() const { return m_beneficiaire; }
    SelectField* mode() const { return m_mode; }
    Card* carteEspeces() const { return m_especes; }
    ChampDate* champDate() const { return m_champDate; }
    PrimaryButton* bouton() const { return m_bouton; }
    bool enCours() const;

    // The amount check of the field: the message, empty when the text is accepted.
    static QString erreurMontant(const QString& texte);

protected:
    void retranslate() override;

private:
    void majEtat();

    DepenseService& m_depenses;
    Horloge& m_horloge;
    QDateTime m_date;

    ZelvanModuleScaffold* m_cadre;
    SelectField* m_categorie;
    AmountField* m_montant;
    TextField* m_description;
    TextField* m_beneficiaire;
    SelectField* m_mode;
    Card* m_especes;
    StyledLabel* m_texteEspeces;
    ChampDate* m_champDate;
    ChampMultiligne* m_observation;
    PrimaryButton* m_bouton;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
    // The entry of the last attempt and the identity fixed for it.
    struct Tentative {
        NouvelleDepense saisie;
        QString identite;
    };
    std::optional<Tentative> m_tentative;

    static bool memeSaisie(const NouvelleDepense& a, const NouvelleDepense& b);
};

} // namespace zelvan
