#pragma once

#include "catalogue/parametres_scanner.h"
#include "catalogue/produit.h"
#include "catalogue/scan_produit.h"
#include "inventory/candidats_selection_produit.h"
#include "inventory/detail_inventaire.h"
#include "inventory/inventaire.h"
#include "inventory/tableau_bord_inventaire.h"
#include "inventory/ui/services_pages_inventaire.h"
#include "platform/horloge_monotone.h"
#include "ui/lists/card_list_model.h"
#include "ui/page.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace zelvan {

class BarcodeKeyboardListener;
class BrouillonScanInventaire;
class Card;
class HistoriqueScansInventaire;
class InventaireScanContinuController;
class ScanContinuPanel;
class SessionScanProduitController;
struct EvenementInventaireScan;
class ChampDate;
class ChampMultiligne;
class ComptageDialog;
class ConfirmationDialog;
class ModelCardListView;
class SearchField;
class SelectionProduitDialog;
class StatusChip;
class StyledLabel;
class TableauBordInventaireWidget;
class ZelvanButton;
class ZelvanModuleScaffold;

// The lines the counting page lists: the ones its filter and search keep, the highlighted
// product's always. A draft's cards carry the count and the delete actions.
class LignesComptageModele : public CardListModel {
    Q_OBJECT
public:
    static QString actionCompter() { return QStringLiteral("count"); }
    static QString actionSupprimer() { return QStringLiteral("delete"); }

    using CardListModel::CardListModel;

    // True when the list was built again (other lines, or in another order).
    bool afficher(QList<DetailInventaire> lignes, bool modifiable, bool occupe,
                  std::optional<qint64> misEnEvidence);
    // One line changed in place, its card alone redrawn. False when the line enters or
    // leaves the list (`visible` says whether it is kept): the list must then be built again.
    bool remplacerLigne(const DetailInventaire& ligne, bool visible);
    // The same lines in the same order, those at `changees` changed: their cards alone redrawn.
    void reprendre(QList<DetailInventaire> lignes, const QList<qsizetype>& changees);
    // Whether the cards are drawn for these: else every card changes.
    bool memeEtat(bool modifiable, bool occupe, std::optional<qint64> misEnEvidence) const;
    const QList<DetailInventaire>& lignes() const { return m_lignes; }
    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

private:
    QList<DetailInventaire> m_lignes;
    bool m_modifiable = false;
    bool m_occupe = false;
    std::optional<qint64> m_misEnEvidence;
};

// The lines a filter and a search keep, in their order: the highlighted product's line
// whatever they are, the others when the filter keeps them and the lower-cased name holds
// the trimmed, lower-cased search.
QList<DetailInventaire> lignesVisibles(const QList<DetailInventaire>& lignes,
                                       FiltreInventaireTempsReel filtre, const QString& recherche,
                                       std::optional<qint64> misEnEvidence);
// The ranks of the lines of `apres` that differ from those of `avant` in anything a card
// shows; none when the two do not hold the same lines in the same order.
std::optional<QList<qsizetype>> lignesChangees(const QList<DetailInventaire>& avant,
                                               const QList<DetailInventaire>& apres);
// Whether `lignesVisibles` keeps the line; `cle` is the search already trimmed and lower-cased.
bool ligneVisible(const DetailInventaire& ligne, FiltreInventaireTempsReel filtre, const QString& cle,
                  std::optional<qint64> misEnEvidence);

// The screen on which a draft is counted: its header (reference, status, date, general
// observation), the live dashboard and its filters, the lines with their count and delete
// actions, the product picker, the save of the general information and the way to the
// closing. Every count is written at once; only the date and the observation wait for
// "Enregistrer le brouillon". The products are read on opening and on "Actualiser"; after
// an operation only the inventory and its lines are read again.
class AjouterInventairePage : public Page {
    Q_OBJECT
public:
    AjouterInventairePage(qint64 inventaireId, ServicesPagesInventaire services, QWidget* parent = nullptr);
    ~AjouterInventairePage() override;

    // `avecProduits`: read the products too (opening, "Actualiser").
    void charger(bool avecProduits);
    void saisirComptage(int ligne);
    void supprimerLigne(int ligne);
    void ajouterProduit();
    void enregistrerBrouillon();
    void validerInventaire();
    // The back action: leaves at once, or asks first when the general information changed.
    void quitter();
    void setFiltre(FiltreInventaireTempsReel filtre);
    void setDateInventaire(const QDate& date);

    const std::optional<Inventaire>& inventaire() const { return m_inventaire; }
    const QList<DetailInventaire>& lignes() const { return m_lignes; }
    const QList<Produit>& produits() const { return m_produits; }
    const TableauBordInventaire& tableau() const { return m_tableau; }
    bool modifiable() const { return m_inventaire && m_inventaire->estBrouillon(); }
    bool chargement() const { return m_chargement; }
    bool operationEnCours() const { return m_operation; }
    bool informationsModifiees() const { return m_informationsModifiees; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    FiltreInventaireTempsReel filtre() const { return m_filtre; }
    // How many times the products were read, and the inventory with its lines.
    int lecturesProduits() const { return m_lecturesProduits; }
    int lectures() const { return m_lectures; }

    LignesComptageModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    // The header, the dashboard and the scanning's widgets are built over the turns that follow
    // the opening; asked for before, they are built at once.
    TableauBordInventaireWidget* tableauBord() const {
        assurerConstruction();
        return m_tableauBord;
    }
    SearchField* recherche() const {
        assurerConstruction();
        return m_recherche;
    }
    ChampMultiligne* champObservation() const {
        assurerConstruction();
        return m_observation;
    }
    ChampDate* champDate() const {
        assurerConstruction();
        return m_date;
    }
    StatusChip* puceStatut() const {
        assurerConstruction();
        return m_statut;
    }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    ZelvanButton* boutonValider() const { return m_valider; }
    QPushButton* boutonAjouter() const { return m_ajouter; }
    ComptageDialog* dialogueComptage() const;
    SelectionProduitDialog* dialogueSelection() const;
    ConfirmationDialog* confirmation() const;

    // Counting by scan, offered on a draft to a user who holds
    // "codes_produits.utiliser_inventaire" when the page was given the scan services.
    bool scanDisponible() const;
    // "Compter par scan": the scanner the settings choose.
    void compterParScan();
    // The camera in continuous mode, the session started first.
    void scannerContinu();
    // One camera read outside a session.
    void scannerUnique();
    // "Saisie manuelle": a code typed into a dialog, within a running session.
    void saisieManuelle();
    // One code from any source: through the session while one runs, else a single scan.
    // `fin` is told whether a product was counted.
    void traiterCodeScanne(const QString& code, SourceScanProduit source, std::function<void(bool)> fin = {});
    void demarrerSessionScan();
    void mettreEnPauseSessionScan();
    void reprendreSessionScan();
    // The session's last scan, else the single scan still remembered.
    void annulerDernierScan();
    // Asks first; `fin` is told whether the session has ended (true when none ran).
    void terminerSessionScan(bool avecMessage, std::function<void(bool)> fin = {});
    void annulerEvenementScan(const EvenementInventaireScan& e);
    void corrigerDepuisHistorique(const EvenementInventaireScan& e);
    void voirLigneHistorique(const EvenementInventaireScan& e);
    void scannerDepuisHistorique(const EvenementInventaireScan& e);
    const ParametresScanner& parametresScanner() const { return m_parametresScanner; }
    std::optional<qint64> produitMisEnEvidence() const { return m_misEnEvidence; }

    InventaireScanContinuController* controleurScan() const { return m_scanContinu.get(); }
    ScanContinuPanel* panneauScan() const {
        assurerConstruction();
        return m_panneau;
    }
    HistoriqueScansInventaire* historiqueScans() const {
        assurerConstruction();
        return m_historique;
    }
    BarcodeKeyboardListener* lecteurClavier() const { return m_lecteur; }
    QPushButton* boutonDemarrerScan() const {
        assurerConstruction();
        return m_demarrerScan;
    }
    QPushButton* boutonCameraScan() const {
        assurerConstruction();
        return m_cameraScan;
    }
    QPushButton* boutonSaisieScan() const {
        assurerConstruction();
        return m_saisieScan;
    }

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Lecture;
    // One part of the page a turn after the opening: the header with the search, then the
    // dashboard, then the scanning's panel. `construireEtape` builds the next part and says
    // whether one is left; `assurerConstruction` builds all that is left at once.
    void planifierConstruction();
    bool construireEtape();
    void assurerConstruction() const;
    void construireEntete();
    void placerTableauBord();
    void construireZoneScan();
    void retraduireEntete();
    // The lines of a read after an operation, the same lines in the same order, those at
    // `changees` changed: only these are carried into the list. False when every card must
    // be drawn again (the draft's state or the busy mark changed).
    bool reprendreLignesEnPlace(const QList<DetailInventaire>& lues, const QList<qsizetype>& changees);
    bool valeursVisibles() const;
    CompteursScanInventaire compteursScan() const;
    void majHauteurHaut();
    // The same once the event loop turns: a scan changes the panel two or three times in a row.
    void planifierHauteurHaut();
    void appliquer(const Lecture& lecture);
    void arrangerMaintenant();
    void afficher();
    // All but the list; false while the page shows its progress or an error in its place.
    bool afficherEntete();
    void majListe();
    void majTableau();
    // Runs one line operation, then reads the draft again; `succes` is told before the read.
    void operation(std::function<void()> travail, std::function<void()> succes = {});
    void message(const QString& texte, bool succes);

    void construireScan();
    void retraduireScan();
    void rafraichirSessionScan();
    void garderFocusScan(bool avantMiseAJour);
    void majOccupation();
    // The lines as the scan's copy holds them after a write, without reading the draft again.
    void reprendreLignesDuBrouillon();
    // Runs a step of the session on the database worker (the controller writes through the
    // draft's copy there); the page touches the controller only once it is back.
    void etapeSession(std::function<void()> travail, std::function<void()> succes,
                      std::function<void(std::exception_ptr)> echec = {});
    void traiterCodeSession(const QString& code, SourceScanProduit source, std::function<void(bool)> fin,
                            bool avecMessage);
    void traiterCodeUnique(const QString& code, SourceScanProduit source, std::function<void(bool)> fin);
    void compterProduitUnique(const Produit& produit, std::function<void(bool)> fin);
    void codeInconnu(const QString& code, std::function<void(std::optional<Produit>)> cree);
    void annulerScanUnique();
    bool lecteurClavierActif() const;

    qint64 m_inventaireId;
    ServicesPagesInventaire m_services;
    std::optional<Inventaire> m_inventaire;
    QList<DetailInventaire> m_lignes;
    QList<Produit> m_produits;
    QHash<qint64, double> m_couts;
    TableauBordInventaire m_tableau;
    QDateTime m_dateInventaire;
    bool m_chargement = true;
    bool m_hauteurPrevue = false;
    bool m_chargementComplet = true;
    bool m_enregistrement = false;
    bool m_operation = false;
    bool m_informationsModifiees = false;
    bool m_majChamps = false;
    std::optional<QString> m_erreur;
    FiltreInventaireTempsReel m_filtre = FiltreInventaireTempsReel::tous;
    std::optional<qint64> m_misEnEvidence;
    int m_lecturesProduits = 0;
    int m_lectures = 0;
    std::unique_ptr<CandidatsSelectionProduit> m_candidats;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    LignesComptageModele* m_modele;
    QWidget* m_entetes;
    // Built after the opening (construireEntete, construireEtape): none until then.
    Card* m_carteEntete = nullptr;
    QWidget* m_haut = nullptr;
    QScrollArea* m_defilementHaut = nullptr;
    StyledLabel* m_reference = nullptr;
    StatusChip* m_statut = nullptr;
    ChampDate* m_date = nullptr;
    ChampMultiligne* m_observation = nullptr;
    TableauBordInventaireWidget* m_tableauBord = nullptr;
    QWidget* m_placeScan = nullptr;
    SearchField* m_recherche = nullptr;
    QWidget* m_barreBas;
    ZelvanButton* m_enregistrer;
    ZelvanButton* m_valider;
    QPushButton* m_ajouter;
    QLabel* m_occupe;
    std::shared_ptr<const ScanPagesInventaire> m_scan;
    HorlogeMonotoneSysteme m_monotoneSysteme;
    std::unique_ptr<SessionScanProduitController> m_sessionScan;
    std::unique_ptr<BrouillonScanInventaire> m_brouillonScan;
    std::unique_ptr<InventaireScanContinuController> m_scanContinu;
    // The last single scan, kept for its undo: the line and its count before.
    struct DernierScanUnique {
        qint64 ligneId = 0;
        // None: the line was not counted before.
        std::optional<double> avant;
        bool ligneCreee = false;
    };
    std::optional<DernierScanUnique> m_dernierScanUnique;
    ParametresScanner m_parametresScanner;
    // Tells an open camera page that the session changed, once a step is back on this thread.
    QObject* m_relaisScan = nullptr;
    BarcodeKeyboardListener* m_lecteur = nullptr;
    QWidget* m_zoneScan = nullptr;
    ScanContinuPanel* m_panneau = nullptr;
    HistoriqueScansInventaire* m_historique = nullptr;
    // The scanning control that had the focus when a step disabled it, given it back after.
    QPointer<QWidget> m_focusScan;
    QPushButton* m_demarrerScan = nullptr;
    QPushButton* m_cameraScan = nullptr;
    QPushButton* m_saisieScan = nullptr;
    QToolButton* m_actionCompterScan = nullptr;
    QToolButton* m_actionComptageContinu = nullptr;
    QPointer<ComptageDialog> m_comptage;
    QPointer<SelectionProduitDialog> m_selection;
    QPointer<ConfirmationDialog> m_confirmation;
};

} // namespace zelvan
