#pragma once

#include "catalogue/scan_code_produit_resultat.h"
#include "catalogue/scan_produit.h"
#include "catalogue/session_scan_produit_controller.h"
#include "catalogue/ui/code_produit_inconnu_dialog.h"
#include "customers/client.h"
#include "platform/horloge_monotone.h"
#include "platform/images_produits.h"
#include "sales/action_document_vente.h"
#include "sales/ligne_panier.h"
#include "sales/panier.h"
#include "sales/ui/dernier_ajout_vente.h"
#include "sales/ui/detail_vente_page.h"
#include "sales/vente_groupe.h"
#include "ui/dernier_gagnant.h"
#include "ui/feedback/message_bar.h"
#include "ui/page.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTabBar;

namespace zelvan {

class BarcodeKeyboardListener;
class CaisseProEntete;
class CaisseProPanierPanel;
class CaisseProProduitsPanel;
class ChoiceDialog;
class SelectField;
class ZelvanButton;
class ZelvanModuleScaffold;
struct PageServices;

// The checkout: the cashier fills a cart by tap, camera or keyboard-wedge scan, chooses
// the lots, a customer and a payment mode, and records one sale. The page owns the cart and
// every change of it; its header, product panel and cart panel only show what it gives them.
// After a recorded sale it closes with true; an abandoned cart closes it with nothing.
//
// While a sale is being recorded every cart and scan operation is refused: the flag is set
// before the first write and cleared only when the flow ends with the page still open.
class AjouterVentePage : public Page {
    Q_OBJECT
public:
    static constexpr int largeurCoteACote = 900;
    static constexpr int largeurPiedUneLigne = 760;
    static constexpr int largeurMinValider = 220;
    static constexpr std::chrono::milliseconds delaiEntreTouches{90};

    using SurLecture = std::function<void(std::optional<ScanCodeProduitResultat>)>;
    // Every read of a continuous scan; false refuses it (the camera page's own callback type).
    // One read of the continuous scanner; `reponse` says, once the lookup is back, whether it
    // found a product.
    using SurScanContinu =
        std::function<void(const ScanCodeProduitResultat& resultat, std::function<void(bool)> reponse)>;
    // The pages and dialogs the checkout waits on. Each receives the checkout and answers
    // through its callback (never when the checkout closed meanwhile is fine: the page checks).
    // Left empty, the lot choice, the sale's detail and the unknown-code question open the
    // checkout's own on its navigator; the pages of other subsystems (camera, product form,
    // customer entry, register) are handed by the application, and one left empty answers
    // with nothing.
    struct Ouvertures {
        // Single mode: one read or nothing.
        std::function<void(QWidget* depuis, SurLecture lecture)> scannerCode;
        // Continuous mode: `onScan` for every read until the user ends the session.
        std::function<void(QWidget* depuis, SurScanContinu onScan)> scannerContinu;
        std::function<void(QWidget* depuis, bool peutCreerProduit, const QString& code,
                           std::function<void(std::optional<ActionCodeProduitInconnu>)> choix)>
            codeInconnu;
        // The product creation page with `code` in its code field; the saved product or nothing.
        std::function<void(QWidget* depuis, const QString& code,
                           std::function<void(std::optional<Produit>)> produit)>
            creerProduit;
        // The manual lot choice of a line: the chosen lots, or nothing when left without one.
        std::function<void(QWidget* depuis, const LignePanier& ligne,
                           std::function<void(std::optional<QList<LotConsomme>>)> lots)>
            choisirLots;
        // The customer entry for a new customer: true once one was saved.
        std::function<void(QWidget* depuis, std::function<void(bool)> enregistre)> nouveauClient;
        // The register page (from the bar that refuses a cash sale without an open register).
        std::function<void(QWidget* depuis)> ouvrirCaisse;
        // The recorded sale's detail, running `action` on its document sheet once its lines are
        // loaded (none: the detail alone); `fin` once the user leaves it.
        std::function<void(QWidget* depuis, const VenteGroupe& vente,
                           std::optional<ActionDocumentVente> action, std::function<void()> fin)>
            detailVente;
        // How the detail opened by the checkout opens the sale's document sheet.
        DetailVentePage::OuvertureDocument documentVente;
        // The mobile-money QR step: true once the cashier confirmed the payment, false or
        // nothing when it did not take place. Not handed: nothing (the sale is not recorded).
        std::function<void(QWidget* depuis, const QString& modePaiement, double montant,
                           const QString& reference, std::function<void(std::optional<bool>)> resultat)>
            paiementQrMobile;
    };

    // The openings of one checkout over `services`, as the application makes them.
    using FabriqueOuvertures = std::function<Ouvertures(PageServices& services)>;

    AjouterVentePage(PageServices& services, ImagesProduits images, Ouvertures ouvertures = {},
                     QWidget* parent = nullptr);
    ~AjouterVentePage() override;

    // Cart and scan operations; each is refused while a sale is being recorded.
    bool ajouterProduit(const Produit& produit);
    void ajouterProduitDepuisCode(const QString& code, SourceScanProduit source);
    bool definirQuantite(int index, double quantite);
    void modifierQuantite(int index, int direction);
    void retirerLigne(int index);
    void choisirLotsManuellement(int index);
    void utiliserFefo(int index);
    void annulerDernierScan();
    void scannerCode();
    void scannerContinu();

    void rechercherProduit(const QString& texte);
    void chargerProduits();
    // Reads the customers on the worker; `fin` gets them once the page shows them.
    void chargerClients(std::function<void(const QList<Client>&)> fin = {});
    void ajouterNouveauClient();
    void selectionnerClient(std::optional<qint64> clientId);
    void choisirModePaiement(const QString& code);
    // Validates and records the sale, then the after-sale choice.
    void confirmerEtValider();
    // Shows the after-sale dialog for `reference`; `reponse` gets "voir" or "terminer".
    void choisirActionApresVente(const QString& reference, std::function<void(const QString&)> reponse);
    // Asks before dropping a cart; an empty cart closes the page at once.
    void annulerVente();
    // The back action: held back unless the cart is empty and nothing is being recorded.
    void retour();

    static QString libelleModePaiement(const QString& code);
    // The payment codes the selector offers, in order.
    static QStringList modesProposes();
    // The two codes whose sale waits for the QR payment step and records its payment.
    static bool estMobileMoney(const std::optional<QString>& mode);
    // The sale reference the QR step carries: the sale has none before it is recorded.
    static inline const QString referenceVenteEnCours = QStringLiteral("VENTE-EN-COURS");
    void message(const QString& texte, MessageBar::Kind couleur);

    // State.
    const QList<LignePanier>& panier() const { return m_panier.lignes(); }
    const QList<Produit>& tousProduits() const { return m_tousProduits; }
    // The products the search leaves, in the loaded order.
    QList<Produit> produitsAffiches() const;
    const QList<Client>& clients() const { return m_clients; }
    std::optional<qint64> clientSelectionneId() const { return m_clientId; }
    std::optional<Client> clientSelectionne() const;
    std::optional<QString> modePaiement() const { return m_modePaiement; }
    bool enregistrementEnCours() const { return m_enregistrement; }
    bool chargementProduits() const { return m_chargementProduits; }
    bool chargementClients() const { return m_chargementClients; }
    const std::optional<DernierAjoutVente>& dernierAjout() const { return m_dernierAjout; }
    // Half units plus one, halved: 1,5 units count as 2 articles.
    int nombreArticles() const;
    double total() const;
    bool estFermee() const { return estTerminee(); }
    const SessionScanProduitController& sessionScan() const { return *m_session; }

    // Widgets.
    CaisseProEntete* entete() const { return m_entete; }
    CaisseProProduitsPanel* panneauProduits() const { return m_produitsPanel; }
    CaisseProPanierPanel* panneauPanier() const { return m_panierPanel; }
    QTabBar* onglets() const { return m_onglets; }
    bool coteACote() const { return m_coteACote; }
    bool piedSurUneLigne() const { return m_piedUneLigne; }
    SelectField* selecteurClient() const { return m_selecteurClient; }
    SelectField* selecteurPaiement() const { return m_selecteurPaiement; }
    ZelvanButton* boutonNouveauClient() const { return m_nouveauClient; }
    ZelvanButton* boutonValider() const { return m_valider; }
    BarcodeKeyboardListener* lecteurClavier() const { return m_lecteur; }
    ZelvanModuleScaffold* cadre() const { return m_cadre; }
    // The dialog on screen, if any.
    ChoiceDialog* dialogueConfirmation() const { return m_confirmation; }
    ChoiceDialog* dialogueApresVente() const { return m_apresVente; }
    ChoiceDialog* dialogueAbandon() const { return m_abandon; }

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Vue;
    void construire();
    void completerOuvertures();
    void majVue();
    void majPanier();
    void ordonnerTabulation();
    void majOptionsClients();
    void disposer();
    void afficherOnglet(int index);
    void fermer(bool venteEnregistree);
    bool ouverte() const { return !estTerminee(); }
    // Shows a refusal of the cart (silent ones show nothing); true when the change was made.
    bool appliquer(const Panier::Resultat& resultat);
    void traiterResultatScan(const ResultatScanProduit& resultat);
    void traiterCodeInconnu(const QString& code);
    // The steps of the validation after the register check.
    void verifierPuisConfirmer();
    void demanderConfirmation(const QList<LignePanier>& lignes, const QStringList& avertissements);
    // `paiementRecu`: the cashier confirmed a mobile-money payment for this cart, which is
    // then kept as pending when the sale cannot be recorded.
    void enregistrer(const QList<LignePanier>& lignes, const QString& reference, bool paiementRecu = false);
    void payerParQrPuisEnregistrer(const QList<LignePanier>& lignes);
    // The QR step itself, once the sale has been checked again.
    void ouvrirPaiementQr(const QList<LignePanier>& lignes);
    void garderPaiementEnAttente(const std::exception& erreurVente);
    void suiteApresVente(const VenteGroupe& vente);
    // The reference of the sale the cashier confirms: the one of the previous attempt while
    // the cart, the customer and the mode are the same, so that a retry after a failure can
    // only find the first attempt stored, never record a second sale.
    QString referencePour(const QList<LignePanier>& lignes);
    // An earlier attempt of this cart went through: the cart is emptied and the page says so.
    void venteDejaEnregistree(const QString& texte);
    void apresEnregistrement(const VenteGroupe& vente);
    void echecApresEnregistrement(const VenteGroupe& vente, const std::exception& erreur);
    void ouvrirDetailApresVente(const VenteGroupe& vente, std::optional<ActionDocumentVente> action);
    void echecAvantEnregistrement(const std::exception& erreur);
    void echecAvantEnregistrement(std::exception_ptr erreur);
    void refuserCaisse();
    bool peutLireClavier() const;

    PageServices& m_services;
    ImagesProduits m_images;
    Ouvertures m_ouvertures;
    HorlogeMonotoneSysteme m_horloge;
    std::unique_ptr<SessionScanProduitController> m_session;

    QList<Produit> m_tousProduits;
    QList<Client> m_clients;
    Panier m_panier;
    std::optional<qint64> m_clientId;
    std::optional<QString> m_modePaiement;
    bool m_chargementProduits = true;
    // A reload overtakes a read still on its way.
    DernierGagnant m_lectureProduits;
    bool m_chargementClients = true;
    bool m_enregistrement = false;
    struct TentativeVente {
        QString reference;
        QList<LignePanier> lignes;
        std::optional<qint64> clientId;
        std::optional<QString> modePaiement;
    };
    std::optional<TentativeVente> m_tentative;
    std::optional<DernierAjoutVente> m_dernierAjout;
    bool m_coteACote = true;
    bool m_piedUneLigne = true;

    BarcodeKeyboardListener* m_lecteur = nullptr;
    ZelvanModuleScaffold* m_cadre = nullptr;
    CaisseProEntete* m_entete = nullptr;
    QWidget* m_corps = nullptr;
    QTabBar* m_onglets = nullptr;
    CaisseProProduitsPanel* m_produitsPanel = nullptr;
    CaisseProPanierPanel* m_panierPanel = nullptr;
    QWidget* m_pied = nullptr;
    SelectField* m_selecteurClient = nullptr;
    ZelvanButton* m_nouveauClient = nullptr;
    SelectField* m_selecteurPaiement = nullptr;
    ZelvanButton* m_valider = nullptr;
    QPointer<ChoiceDialog> m_confirmation;
    QPointer<ChoiceDialog> m_apresVente;
    QPointer<ChoiceDialog> m_abandon;
};

} // namespace zelvan
