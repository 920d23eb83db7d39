#pragma once

#include "catalogue/scan_produit.h"
#include "catalogue/session_scan_produit_controller.h"
#include "platform/horloge_monotone.h"
#include "purchasing/achat_groupe.h"
#include "purchasing/fournisseur.h"
#include "purchasing/panier_achat.h"
#include "purchasing/tentative_achat.h"
#include "purchasing/ui/ouvertures_achat.h"
#include "ui/feedback/message_bar.h"
#include "ui/page.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QSet>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace zelvan {

class BarcodeKeyboardListener;
class ModelCardListView;
class PanierAchatVue;
class PiedAchat;
class ProduitsAchatModele;
class ProduitsAchatVue;
class SearchField;
class SelectField;
class ZelvanButton;
class ZelvanModuleScaffold;
struct PageServices;

// The last addition a scan made to the purchase cart, which "undo last scan" takes back.
struct DernierAjoutAchat {
    qint64 produitId = 0;
    // The line's quantity before the scan; absent when the scan created the line.
    std::optional<double> quantiteAvant;
};

// The direct purchase: the buyer fills a cart from the product list, a new product or a
// scan (keyboard wedge, one camera read or a continuous camera session), sets each line's
// quantity, purchase and sale prices and, for a lot-tracked product, its lot and dates,
// picks an optional supplier and a payment mode, and records the purchase. Only suppliers
// and products created from the page are stored before that. A recorded purchase closes the
// page with true, so that its cart can never be recorded twice. The page keeps the wiring: the
// cart's rules are `PanierAchat`'s, its three columns are widgets of their own.
class AjouterAchatPage : public Page {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds delaiEntreTouches{90};
    // Narrower than this the page stacks the products over the cart.
    static constexpr int largeurCoteACote = 900;
    // Narrower than this a card stacks its two price fields.
    static constexpr int largeurPrixCoteACote = 380;

    using DateLot = PanierAchat::DateLot;

    using SurLecture = OuverturesAchat::SurLecture;
    using SurScanContinu = OuverturesAchat::SurScanContinu;
    using Ouvertures = OuverturesAchat;

    explicit AjouterAchatPage(PageServices& services, Ouvertures ouvertures = {}, QWidget* parent = nullptr);
    ~AjouterAchatPage() override;

    // Operations of the page.
    void load();
    // `connus`: the suppliers listed before "Nouveau fournisseur", whose new one is then chosen.
    void chargerFournisseurs(const QSet<qint64>& connus = {});
    void filtre(const QString& texte);
    bool add(const Produit& produit);
    void nouveauProduit(const QString& codeInitial = {});
    void nouveauFournisseur();
    void choisirDateLot(qint64 produitId, DateLot quelle);
    void effacerDateLot(qint64 produitId, DateLot quelle);
    double total() const;
    std::optional<Fournisseur> fournisseurSelectionne() const;
    void selectionnerFournisseur(std::optional<qint64> id);
    void choisirModePaiement(const std::optional<QString>& code);
    void save();
    void msg(const QString& texte, MessageBar::Kind couleur = MessageBar::Kind::Error);
    // After a recording: "Achat validé", then the selection or every label; the page closes
    // once the step is over.
    void etapeEtiquettes(const AchatGroupe& achat);

    // The cart line controls.
    void augmenter(qint64 produitId);
    void diminuer(qint64 produitId);
    bool definirQuantite(qint64 produitId, double quantite);
    void retirer(qint64 produitId);
    void saisirPrixAchat(qint64 produitId, const QString& texte);
    void saisirPrixVente(qint64 produitId, const QString& texte);
    void saisirLot(qint64 produitId, const QString& texte);

    // Scanning.
    void scanResult(const QString& code, SourceScanProduit source);
    void scan();
    void scanContinu();
    void annulerDernierScan();

    // State.
    const QList<LignePanierAchat>& panier() const { return m_panier.lignes(); }
    const QList<Produit>& tousProduits() const;
    QList<Produit> produitsAffiches() const;
    const QList<Fournisseur>& fournisseurs() const { return m_fournisseurs; }
    std::optional<qint64> fournisseurId() const { return m_fournisseurId; }
    std::optional<QString> modePaiement() const { return m_modePaiement; }
    bool enregistrement() const { return m_enregistrement; }
    bool chargementProduits() const { return m_chargementProduits; }
    bool chargementFournisseurs() const { return m_chargementFournisseurs; }
    const std::optional<DernierAjoutAchat>& dernierAjout() const { return m_dernierAjout; }
    const SessionScanProduitController& sessionScan() const { return *m_session; }
    bool estFermee() const { return estTerminee(); }

    // Widgets.
    BarcodeKeyboardListener* lecteurClavier() const { return m_lecteur; }
    SearchField* recherche() const;
    ModelCardListView* listeProduits() const;
    ProduitsAchatModele* modeleProduits() const;
    SelectField* selecteurFournisseur() const;
    SelectField* selecteurPaiement() const;
    ZelvanButton* boutonValider() const;
    QLabel* labelTotal() const;
    QToolButton* actionScanContinu() const { return m_actionScanContinu; }
    QToolButton* actionAnnulerScan() const { return m_actionAnnulerScan; }

    // "Marge unitaire : 500 FCFA (25 %)".
    static QString texteMarge(const LignePanierAchat& ligne);

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A scan's result, once its lookup is back.
    void traiterResultatScan(const ResultatScanProduit& resultat);
    void construire();
    void majEtat();
    void majOptionsFournisseurs();
    void reconstruirePanier();
    void majCarte(qint64 produitId);
    void majTotal();
    void disposer();
    int indexDe(qint64 produitId) const;
    // The card of the product's line shows the change the cart accepted.
    void apresChangement(qint64 produitId, const ResultatLignes& resultat);
    void traiterCodeInconnu(const QString& code);
    void enregistrer(std::optional<Fournisseur> fournisseur, QList<LignePanierAchat> lignes,
                     std::optional<QString> mode);
    void fermer(bool enregistre);
    bool peutLireClavier() const;

    PageServices& m_services;
    Ouvertures m_ouvertures;
    HorlogeMonotoneSysteme m_horloge;
    std::unique_ptr<SessionScanProduitController> m_session;

    QList<Fournisseur> m_fournisseurs;
    PanierAchat m_panier;
    std::optional<qint64> m_fournisseurId;
    std::optional<QString> m_modePaiement;
    bool m_enregistrement = false;
    TentativeAchat m_tentative;
    bool m_chargementProduits = true;
    bool m_chargementFournisseurs = true;
    std::optional<DernierAjoutAchat> m_dernierAjout;

    BarcodeKeyboardListener* m_lecteur = nullptr;
    ZelvanModuleScaffold* m_cadre = nullptr;
    QToolButton* m_actionScanContinu = nullptr;
    QToolButton* m_actionAnnulerScan = nullptr;
    QToolButton* m_actionFermer = nullptr;
    QWidget* m_corps = nullptr;
    ProduitsAchatVue* m_produits = nullptr;
    PanierAchatVue* m_vuePanier = nullptr;
    PiedAchat* m_pied = nullptr;
};

} // namespace zelvan
