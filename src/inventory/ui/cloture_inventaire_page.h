#pragma once

#include "inventory/cloture_inventaire.h"
#include "inventory/strategie_produits_non_comptes.h"
#include "inventory/ui/cloture_inventaire_modeles.h"
#include "ui/page.h"

#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;
class QProgressBar;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace zelvan {

class ChampMultiligne;
class ChoiceDialog;
class ClotureInventaireService;
class ConfirmationDialog;
class ExpandableSection;
class FilterChips;
class InventaireClotureActionsService;
class ModelCardListView;
class SecurityContextService;
class StyledLabel;
class ZelvanButton;
class ZelvanModuleScaffold;
struct RapportClotureInventaire;

// The last screen of a count: the review of the draft, the choice of what becomes of the
// lines nobody counted, the final observations, and the validation for good after one or two
// confirmations. Once validated it offers the closing report and closes with true; "Retour
// au comptage" closes it with no result.
class ClotureInventairePage : public Page {
    Q_OBJECT
public:
    static constexpr int largeurDeuxColonnes = 850;
    static constexpr int largeurResume = 330;
    static constexpr int largeurBarreCoteACote = 430;
    static constexpr int observationsMax = 500;

    ClotureInventairePage(qint64 inventaireId, ClotureInventaireService& service,
                          InventaireClotureActionsService& rapports, SecurityContextService& securite,
                          QWidget* parent = nullptr);
    ~ClotureInventairePage() override;

    void charger();
    // The validation, from its checks to the after-validation dialog.
    void confirmer();
    void setStrategie(StrategieProduitsNonComptes strategie);
    void setFiltre(FiltreCloture filtre);
    // Shows `cloture` in place of the review on screen, as a finished read does.
    void appliquer(const ClotureInventaire& cloture);

    const std::optional<ClotureInventaire>& cloture() const { return m_cloture; }
    StrategieProduitsNonComptes strategie() const { return m_strategie; }
    FiltreCloture filtre() const { return m_filtre; }
    bool chargement() const { return m_chargement; }
    bool validation() const { return m_validation; }
    const QString& erreur() const { return m_erreur; }
    // How many reviews were read so far (the opening one included).
    int lectures() const { return m_lectures; }
    LignesClotureModele* modeleLignes() const { return m_lignes; }
    AnomaliesClotureModele* modeleAnomalies() const { return m_anomalies; }
    ChampMultiligne* champObservations() const { return m_observations; }
    ZelvanButton* boutonValider() const { return m_valider; }
    ZelvanButton* boutonRetour() const { return m_retour; }
    // The confirmation or the after-validation dialog while it is open.
    ConfirmationDialog* confirmationOuverte() const;
    ChoiceDialog* dialogueApresValidation() const;
    QProgressBar* barreValidation() const { return m_barre; }
    QLabel* texteValidation() const { return m_texteBarre; }
    bool deuxColonnes() const { return m_deuxColonnes; }
    bool barreCoteACote() const { return m_barreCoteACote; }

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;
    // The summary's column is measured again whenever what it holds asks for a new layout.
    bool eventFilter(QObject* objet, QEvent* event) override;

private:
    class Suivi;
    enum class Choix { apercu, partager, retour };

    void afficher();
    void construireResume();
    void viderResume();
    void creerResume(const ClotureInventaire& c);
    void remplirResume(const ClotureInventaire& c);
    void disposer();
    void ajusterLargeurResume();
    // The anomaly list as tall as its first four cards at the width they have.
    void ajusterHauteurAnomalies();
    // The checks of the validation over the review in hand; true when it may go on.
    bool verifier();
    void demanderRenforcee();
    void demanderPrincipale();
    void valider();
    void suivreValidation();
    void apresValidation(const ClotureInventaire& validee, const QString& observations,
                         StrategieProduitsNonComptes strategie);
    void rapport(Choix choix, const ClotureInventaire& validee, const QString& observations,
                 StrategieProduitsNonComptes strategie);
    void setValidation(bool enCours);
    void message(const QString& texte);

    qint64 m_inventaireId;
    ClotureInventaireService& m_service;
    InventaireClotureActionsService& m_rapports;
    SecurityContextService& m_securite;

    std::optional<ClotureInventaire> m_cloture;
    StrategieProduitsNonComptes m_strategie = StrategieProduitsNonComptes::bloquer;
    FiltreCloture m_filtre = FiltreCloture::tous;
    bool m_chargement = true;
    bool m_validation = false;
    bool m_verificationEnCours = false;
    QString m_erreur;
    int m_lectures = 0;
    bool m_deuxColonnes = false;
    bool m_largeurPrevue = false;
    bool m_hauteurAnomaliesPrevue = false;
    bool m_barreCoteACote = true;
    std::shared_ptr<Suivi> m_suivi;

    ZelvanModuleScaffold* m_cadre;
    QStackedWidget* m_etats;
    StyledLabel* m_texteErreur;
    ZelvanButton* m_reessayer;
    QBoxLayout* m_colonnes;
    QScrollArea* m_defilementResume;
    QWidget* m_resume;
    QVBoxLayout* m_resumeDynamique;
    QList<QRadioButton*> m_choixStrategie;
    ExpandableSection* m_sectionAnomalies = nullptr;
    // The summary's cards and the shape they were made for (see construireResume).
    QString m_formeResume;
    QWidget* m_resumeCarte = nullptr;
    StyledLabel* m_resumeReference = nullptr;
    StyledLabel* m_resumeDate = nullptr;
    StyledLabel* m_resumeComptes = nullptr;
    StyledLabel* m_resumeExcedents = nullptr;
    StyledLabel* m_resumeManquants = nullptr;
    StyledLabel* m_resumeNette = nullptr;
    StyledLabel* m_resumeNonComptes = nullptr;
    QProgressBar* m_resumeProgression = nullptr;
    QList<StyledLabel*> m_resumeFigures;
    ChampMultiligne* m_observations;
    FilterChips* m_chips;
    ModelCardListView* m_liste;
    LignesClotureModele* m_lignes;
    ModelCardListView* m_listeAnomalies = nullptr;
    AnomaliesClotureModele* m_anomalies;
    QWidget* m_barreBas;
    QBoxLayout* m_boutons;
    ZelvanButton* m_retour;
    ZelvanButton* m_valider;
    QProgressBar* m_barre;
    QLabel* m_texteBarre;
    QTimer* m_minuterie;
    QPointer<ConfirmationDialog> m_confirmation;
    QPointer<ChoiceDialog> m_apres;
};

} // namespace zelvan
