#pragma once

#include "catalogue/gs1_scan_result.h"
#include "catalogue/scan_produit.h"
#include "catalogue/session_scan_produit_controller.h"
#include "platform/horloge_monotone.h"
#include "purchasing/fournisseur.h"
#include "purchasing/ligne_panier_achat.h"
#include "purchasing/tentative_achat.h"
#include "purchasing/ui/saisie_reception_dialog.h"
#include "purchasing/ui/scanner_reception_sheet.h"
#include "purchasing/ui/selection_produit_reception_sheet.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/page.h"

#include <QList>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zelvan {

class BarcodeKeyboardListener;
class SelectField;
class SwitchRow;
class ZelvanButton;
class ZelvanModuleScaffold;
struct PageServices;

// The answer of the product-not-found question.
enum class ChoixProduitInconnu { rechercher, creer, annuler };

// The quick receipt: the storekeeper scans each arriving product (camera or keyboard
// wedge) or picks it from the list, gives its quantity, unit purchase price and, for a
// lot-tracked product, its lot and expiry date (prefilled from a GS1 code), may name the
// supplier, and records one purchase without payment mode: no cash moves and no sale price
// is written. A recorded receipt closes the page with true.
class ReceptionRapidePage : public Page {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds delaiEntreTouches{90};
    // From this card width the subtotal and the buttons stand at the card's right.
    static constexpr int largeurCarteLarge = 520;

    // The pages of other subsystems the receipt opens: the product form for a new product
    // (the saved product, or nothing). Left empty, it answers with nothing.
    struct Ouvertures {
        std::function<void(QWidget* depuis, std::function<void(std::optional<Produit>)> produit)>
            creerProduit;
    };

    // `horloge`: the time base of the scan session's and the scanner's double-read rules;
    // the system's monotonic clock when null.
    explicit ReceptionRapidePage(PageServices& services, Ouvertures ouvertures = {},
                                 const HorlogeMonotone* horloge = nullptr, QWidget* parent = nullptr);
    ~ReceptionRapidePage() override;

    // The steps of a receipt; each `fin` runs once the step is over, whatever it gave.
    void chargerReferentiels(std::function<void()> fin = {});
    void ouvrirScanner();
    void traiterCodeScanne(const QString& texte, SourceScanProduit source, std::function<void()> fin = {});
    void resoudreProduitInconnu(const QString& brut, std::function<void(std::optional<Produit>)> produit);
    void selectionnerProduit(std::function<void(std::optional<Produit>)> produit);
    void saisirLigne(const Produit& produit, std::optional<int> indexModification,
                     const std::optional<Gs1ScanResult>& scan, std::function<void()> fin = {});
    void ajouterOuFusionner(const LignePanierAchat& ligne);
    void supprimerLigne(int index);
    void vider();
    void validerReception();
    void selectionnerFournisseur(std::optional<qint64> id);
    void setScanContinu(bool continu);

    // State.
    const QList<LignePanierAchat>& lignes() const { return m_lignes; }
    const QList<Produit>& produits() const { return m_produits; }
    const QList<Fournisseur>& fournisseurs() const { return m_fournisseurs; }
    std::optional<Fournisseur> fournisseurSelectionne() const;
    const std::optional<QString>& dernierScan() const { return m_dernierScan; }
    bool chargement() const { return m_chargement; }
    bool validation() const { return m_validation; }
    bool scanContinu() const { return m_scanContinu; }
    double nombreArticles() const;
    double total() const;
    const SessionScanProduitController& sessionScan() const { return *m_session; }

    // What is on screen.
    SaisieReceptionDialog* dialogueSaisie() const { return m_saisie; }
    SelectionProduitReceptionSheet* feuilleProduits() const { return m_feuilleProduits; }
    ScannerReceptionSheet* feuilleScanner() const { return m_feuilleScanner; }
    ChoiceDialog* dialogueIntrouvable() const { return m_introuvable; }
    BarcodeKeyboardListener* lecteurClavier() const { return m_lecteur; }
    ZelvanButton* boutonValider() const { return m_valider; }
    QLabel* labelArticles() const { return m_articles; }
    QLabel* labelTotal() const { return m_totalTexte; }
    QLabel* labelEntete() const { return m_entete; }
    SelectField* selecteurFournisseur() const { return m_selecteurFournisseur; }

    // "Panier (aucune ligne)", "Panier (1 ligne)", "Panier (3 lignes)".
    static QString texteEntete(qsizetype lignes);
    static QString texteDate(const std::optional<QDate>& date);

protected:
    void retranslate() override;

private:
    // A scan whose product is found or not, once its lookups are back.
    void conclureScan(const ResultatScanProduit& resultat, const Gs1ScanResult& gs1,
                      const std::function<void()>& finir);
    void construire();
    void majVue();
    void majCartes();
    void majOptionsFournisseurs();
    void message(const QString& texte, MessageBar::Kind couleur);
    void creerProduit(std::function<void(std::optional<Produit>)> produit);
    bool peutLireClavier() const;

    PageServices& m_services;
    Ouvertures m_ouvertures;
    HorlogeMonotoneSysteme m_horlogeSysteme;
    const HorlogeMonotone& m_horloge;
    std::unique_ptr<SessionScanProduitController> m_session;

    QList<LignePanierAchat> m_lignes;
    QList<Produit> m_produits;
    QList<Fournisseur> m_fournisseurs;
    std::optional<qint64> m_fournisseurId;
    std::optional<QString> m_dernierScan;
    bool m_scanContinu = false;
    bool m_chargement = true;
    bool m_validation = false;
    TentativeAchat m_tentative;
    // A scanned text is being handled (its dialogs included): the wedge waits its turn.
    bool m_traitementCode = false;

    BarcodeKeyboardListener* m_lecteur = nullptr;
    ZelvanModuleScaffold* m_cadre = nullptr;
    QWidget* m_chargementVue = nullptr;
    QWidget* m_contenu = nullptr;
    ZelvanButton* m_scanner = nullptr;
    ZelvanButton* m_rechercher = nullptr;
    SwitchRow* m_continu = nullptr;
    QWidget* m_carteDernierScan = nullptr;
    QLabel* m_titreDernierScan = nullptr;
    QLabel* m_texteDernierScan = nullptr;
    SelectField* m_selecteurFournisseur = nullptr;
    QLabel* m_entete = nullptr;
    ZelvanButton* m_vider = nullptr;
    QLabel* m_vide = nullptr;
    QVBoxLayout* m_cartes = nullptr;
    QList<QWidget*> m_widgetsCartes;
    QLabel* m_articles = nullptr;
    QLabel* m_totalTexte = nullptr;
    ZelvanButton* m_valider = nullptr;
    QPointer<SaisieReceptionDialog> m_saisie;
    QPointer<SelectionProduitReceptionSheet> m_feuilleProduits;
    QPointer<ScannerReceptionSheet> m_feuilleScanner;
    QPointer<ChoiceDialog> m_introuvable;
};

} // namespace zelvan
