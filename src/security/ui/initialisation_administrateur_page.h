#pragma once

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "security/auth_result.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <functional>
#include <memory>
#include <optional>

namespace zelvan {

class AuthentificationService;
class Card;
class EntrepriseService;
class EtablissementService;
class FixedValueField;
class LinearProgressBar;
class PrimaryButton;
class SelectField;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// Creates the first administrator of an enterprise on a database that has none: the
// enterprise and its principal establishment (chosen or shown), a full name, a user name
// and a password typed twice. No default password exists anywhere.
class InitialisationAdministrateurPage : public Page {
    Q_OBJECT
public:
    using SuccesCreation = std::function<void(const AuthResult&)>;

    InitialisationAdministrateurPage(AuthentificationService& auth, EntrepriseService& entreprises,
                                     EtablissementService& etablissements, SuccesCreation surSucces,
                                     std::optional<qint64> entrepriseId = std::nullopt,
                                     QWidget* parent = nullptr);
    ~InitialisationAdministrateurPage() override;

    bool chargement() const { return m_chargement; }
    bool creationEnCours() const { return m_creation; }
    bool structureManquante() const;
    std::optional<qint64> entrepriseChoisie() const { return m_entrepriseChoisie; }
    std::optional<qint64> etablissementChoisi() const { return m_etablissementChoisi; }
    std::optional<QString> messageErreur() const;
    // The active enterprise with the id given by the gate, when there is one.
    std::optional<Entreprise> entrepriseImposee() const;

protected:
    void retranslate() override;

private:
    using Texte = QPair<QString, QString>;

    void chargerStructure();
    void changerEntreprise(std::optional<qint64> id);
    void creer();
    void setMessageErreur(const std::optional<Texte>& message);
    void majAffichage();

    AuthentificationService& m_auth;
    SuccesCreation m_surSucces;
    std::optional<qint64> m_entrepriseDonnee;
    EntrepriseService& m_entrepriseService;
    EtablissementService& m_etablissementService;
    QList<Entreprise> m_entreprises;
    QList<Etablissement> m_etablissements;
    std::optional<qint64> m_entrepriseChoisie;
    std::optional<qint64> m_etablissementChoisi;
    bool m_chargement = true;
    bool m_creation = false;
    std::optional<Texte> m_messageErreur;
    // The structure's reads: an enterprise chosen meanwhile overtakes the read before it.
    DernierGagnant m_lecture;

    ZelvanModuleScaffold* m_cadre;
    StyledLabel* m_titre;
    StyledLabel* m_texte;
    LinearProgressBar* m_progression;
    Card* m_structureManquante;
    StyledLabel* m_texteStructure;
    FixedValueField* m_entrepriseFixe;
    SelectField* m_entrepriseChoix;
    FixedValueField* m_etablissementFixe;
    SelectField* m_etablissementChoix;
    TextField* m_nomComplet;
    TextField* m_nomUtilisateur;
    TextField* m_motDePasse;
    TextField* m_confirmation;
    StyledLabel* m_erreur;
    PrimaryButton* m_creer;
    ZelvanButton* m_recharger;
};

} // namespace zelvan
