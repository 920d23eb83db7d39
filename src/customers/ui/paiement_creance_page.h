#pragma once

#include "customers/creance_client.h"
#include "ui/page.h"

#include <memory>
#include <optional>

namespace zelvan {

class AmountField;
class ChampMultiligne;
class CreanceClientService;
class EnregistrementFormulaire;
class PrimaryButton;
class SelectField;
class StyledLabel;
class UtilisateurConnecte;
class ZelvanModuleScaffold;

// The form that records one payment of a customer against a receivable: its figures, the
// amount (the exact rest at first), the mode and a note. Closes with true once the payment
// is recorded; the service takes the signed-in user itself.
class PaiementCreancePage : public Page {
    Q_OBJECT
public:
    PaiementCreancePage(CreanceClientService& creances, const UtilisateurConnecte& utilisateur,
                        const CreanceClient& creance, QWidget* parent = nullptr);
    ~PaiementCreancePage() override;

    void enregistrer();
    bool enCours() const;

    AmountField* montant() const { return m_montant; }
    SelectField* mode() const { return m_mode; }
    ChampMultiligne* observation() const { return m_observation; }
    PrimaryButton* bouton() const { return m_bouton; }

    // The amount check against what remains: the message, empty when the text is accepted.
    static QString erreurMontant(const QString& texte, double resteDu);
    // The six modes a payment offers, in their order (no credit, no mixed payment).
    static QStringList modesProposes();

protected:
    void retranslate() override;

private:
    void majEtat();

    CreanceClientService& m_creances;
    const UtilisateurConnecte& m_utilisateur;
    CreanceClient m_creance;

    ZelvanModuleScaffold* m_cadre;
    StyledLabel* m_libelleReference;
    StyledLabel* m_libelleInitial;
    StyledLabel* m_libellePaye;
    StyledLabel* m_libelleReste;
    AmountField* m_montant;
    SelectField* m_mode;
    ChampMultiligne* m_observation;
    PrimaryButton* m_bouton;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
    // The entry last tried and the reference fixed for it before its first attempt: the same
    // entry tried again keeps it, so that an attempt whose outcome the page could not learn
    // is never recorded twice; any change makes it another payment.
    struct TentativePaiement {
        QString mode;
        QString observation;
        double montant = 0.0;
        QString reference;
    };
    std::optional<TentativePaiement> m_tentative;
};

} // namespace zelvan
