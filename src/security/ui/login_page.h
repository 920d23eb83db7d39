#pragma once

#include "core/entreprise.h"
#include "security/auth_result.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <QList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;

namespace zelvan {

class AuthentificationService;
class Card;
class EntrepriseService;
class FixedValueField;
class ImageView;
class LinearProgressBar;
class PrimaryButton;
class ResponsiveRow;
class SelectField;
class StyledLabel;
class TextField;
class ZelvanButton;

// The gate's sign-in screen: the enterprise (chosen, or the only one shown), the user
// name and the password, with short messages in the active language. It notices an
// enterprise that has no administrator yet and hands it to the first administrator
// set-up.
class LoginPage : public Page {
    Q_OBJECT
public:
    using SuccesConnexion = std::function<void(const AuthResult&)>;
    using InitialisationEntreprise = std::function<void(qint64 entrepriseId)>;

    LoginPage(AuthentificationService& auth, EntrepriseService& entreprises, SuccesConnexion surSucces,
              InitialisationEntreprise surInitialisation, QWidget* parent = nullptr);
    ~LoginPage() override;

    using Texte = QPair<QString, QString>; // French, English
    // The message shown for a failed sign-in, in both languages.
    static Texte messageErreurConnexion(std::exception_ptr erreur);

    bool chargementEntreprises() const { return m_chargementEntreprises; }
    bool connexionEnCours() const { return m_connexionEnCours; }
    std::optional<qint64> entrepriseSelectionnee() const { return m_entrepriseSelectionnee; }
    // The message under the fields, in the active language.
    std::optional<QString> messageErreur() const;
    bool compact() const { return m_compact; }

protected:
    void retranslate() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void chargerEntreprises();
    void selectionnerEntreprise(std::optional<qint64> id);
    void verifierInitialisationEntreprise(qint64 id);
    void connecter();
    void motDePasseOublie();
    void accederHorsConnexion();
    void setMessageErreur(const std::optional<Texte>& message);
    void majChampEntreprise();
    void majEtat();
    void adapterDisposition();
    QWidget* construireAvantage(int index);

    AuthentificationService& m_auth;
    SuccesConnexion m_surSucces;
    InitialisationEntreprise m_surInitialisation;
    EntrepriseService& m_entrepriseService;

    QList<Entreprise> m_entreprises;
    std::optional<qint64> m_entrepriseSelectionnee;
    bool m_chargementEntreprises = true;
    bool m_connexionEnCours = false;
    // What the sign-in task hands back: the session, or the enterprise's first
    // administrator still to create.
    struct IssueConnexion {
        bool initialisationRequise = false;
        std::optional<AuthResult> resultat;
    };
    DernierGagnant m_verificationInitialisation;
    std::optional<Texte> m_messageErreur;
    bool m_compact = false;

    ImageView* m_logo;
    Card* m_carte;
    StyledLabel* m_titre;
    StyledLabel* m_sousTitre;
    LinearProgressBar* m_chargement;
    FixedValueField* m_entrepriseUnique;
    SelectField* m_entrepriseChoix;
    TextField* m_utilisateur;
    TextField* m_motDePasse;
    QBoxLayout* m_options;
    QCheckBox* m_souvenir;
    ZelvanButton* m_oublie;
    StyledLabel* m_erreur;
    PrimaryButton* m_connexion;
    StyledLabel* m_ou;
    ZelvanButton* m_horsConnexion;
    ResponsiveRow* m_avantages;
    QList<QPair<StyledLabel*, StyledLabel*>> m_textesAvantages;
    StyledLabel* m_version;
};

} // namespace zelvan
