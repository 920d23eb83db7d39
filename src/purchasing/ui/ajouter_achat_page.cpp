/*
 * Lets a buyer fill a cart by choosing, creating or scanning products, then records it as one
 * purchase. m_panier holds the truth: each edit goes to it first, and the views are redrawn from
 * it when the change is accepted. Product and supplier reads, scans and the save run as tasks,
 * while dialogs answer through callbacks that check the page still exists and is not finished.
 * m_enregistrement locks editing from the confirmation until the save answers. After a success the
 * cart is emptied, labels may be offered, and the page closes with true.
 */
#include "purchasing/ui/ajouter_achat_page.h"

#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/ui/barcode_keyboard_listener.h"
#include "catalogue/ui/scan_en_tache.h"
#include "catalogue/ui/scan_produit_snack_bar.h"
#include "core/horloge.h"
#include "core/permissions_application.h"
#include "payments/modes_paiement.h"
#include "purchasing/achat_exception.h"
#include "purchasing/achat_service.h"
#include "purchasing/fournisseur_service.h"
#include "purchasing/services_achats.h"
#include "purchasing/ui/affichage_achats.h"
#include "purchasing/ui/panier_achat_vue.h"
#include "purchasing/ui/pied_achat.h"
#include "purchasing/ui/produits_achat_modele.h"
#include "purchasing/ui/produits_achat_vue.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "ui/background_task.h"
#include "ui/forms/search_field.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/page_services.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"

#include <QBoxLayout>
#include <QSet>
#include <QToolButton>

namespace zelvan {

namespace {

// A price typed on the page, in the form the field shows it ("12 000", "2,5"); none unless
// a finite number of zero or more.
std::optional<double> lirePrix(const QString& texte) {
    // Text that is not a number and a number the cart does not accept give the same empty result,
    // so callers have one case to handle.
    const std::optional<double> valeur = DisplayFormats::lireNombre(texte);
    if (!valeur || !prixPanierAchatValide(*valeur)) {
        return std::nullopt;
    }
    return valeur;
}

} // namespace

AjouterAchatPage::AjouterAchatPage(PageServices& services, Ouvertures ouvertures, QWidget* parent)
    : Page(parent), m_services(services), m_ouvertures(std::move(ouvertures)) {
    setObjectName(QStringLiteral("ajouter-achat-page"));
    m_ouvertures.completer(services.achats.fournisseurs());
    // The session must exist before the next call dereferences it, and before construire connects
    // the inputs that will use it.
    m_session = std::make_unique<SessionScanProduitController>(services.catalogue.codesProduits(),
                                                               services.catalogue.feedbackScan(), m_horloge);
    chargerReglagesScanEnTache(this, *m_session, services.catalogue.parametresScanner());
    construire();
    connectRetranslation();
    // Both loads start at once; neither waits for the other.
    load();
    chargerFournisseurs();
}

// fermer has already disposed the session of a page that was closed normally, so this can be a
// second call. It covers a page destroyed without being closed.
AjouterAchatPage::~AjouterAchatPage() {
    if (m_session) {
        m_session->dispose();
    }
}

// This accessor and those below forward to the child views, so they are valid only once construire
// has created them.
SearchField* AjouterAchatPage::recherche() const {
    return m_produits->recherche();
}
ModelCardListView* AjouterAchatPage::listeProduits() const {
    return m_produits->liste();
}
ProduitsAchatModele* AjouterAchatPage::modeleProduits() const {
    return m_produits->modele();
}
SelectField* AjouterAchatPage::selecteurFournisseur() const {
    return m_pied->selecteurFournisseur();
}
SelectField* AjouterAchatPage::selecteurPaiement() const {
    return m_pied->selecteurPaiement();
}
ZelvanButton* AjouterAchatPage::boutonValider() const {
    return m_pied->boutonValider();
}
QLabel* AjouterAchatPage::labelTotal() const {
    return m_pied->labelTotal();
}

// ---- Building ----

void AjouterAchatPage::construire() {
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // Leaving is ignored while a save is running, here and in the close action: the page must stay
    // to receive the answer and report it.
    m_cadre->setBackHandler([this] {
        if (!m_enregistrement) {
            fermer(false);
        }
    });
    // The reader takes the scaffold and goes into the layout in its place. It starts with the
    // current right to read codes, and majEtat switches it on or off afterwards.
    m_lecteur = new BarcodeKeyboardListener(
        m_cadre, [this](const QString& code) { scanResult(code, SourceScanProduit::hid); }, peutLireClavier(),
        delaiEntreTouches);
    racine->addWidget(m_lecteur);

    m_actionScanContinu = m_cadre->addAction(QStringLiteral("achat-scan-continu"),
                                             Glyphes::icone(Glyphes::Glyphe::ScannerQr, Qt::white),
                                             QStringLiteral("Scan continu"), [this] { scanContinu(); });
    m_actionAnnulerScan = m_cadre->addAction(
        QStringLiteral("achat-annuler-scan"), Glyphes::icone(Glyphes::Glyphe::Annuler, Qt::white),
        QStringLiteral("Annuler le dernier scan"), [this] { annulerDernierScan(); });
    m_actionFermer =
        m_cadre->addAction(QStringLiteral("achat-fermer"), Glyphes::icone(Glyphes::Glyphe::Fermer, Qt::white),
                           selon("Fermer", "Close"), [this] {
                               if (!m_enregistrement) {
                                   fermer(false);
                               }
                           });

    m_corps = new QWidget;
    auto* corps = new QBoxLayout(QBoxLayout::LeftToRight, m_corps);
    corps->setContentsMargins(12, 12, 12, 12);
    corps->setSpacing(12);

    m_produits = new ProduitsAchatVue;
    connect(m_produits, &ProduitsAchatVue::produitChoisi, this, [this](const Produit& p) { add(p); });
    connect(m_produits, &ProduitsAchatVue::scanDemande, this, [this] { scan(); });
    connect(m_produits, &ProduitsAchatVue::nouveauProduitDemande, this, [this] { nouveauProduit(); });
    // The loading state is set here because load itself does not show it; the first load starts
    // without this step.
    connect(m_produits, &ProduitsAchatVue::reessayer, this, [this] {
        m_chargementProduits = true;
        m_produits->afficherChargement();
        load();
    });
    corps->addWidget(m_produits, 5);

    // Quantities use a callback rather than a signal because the view needs an answer: false tells
    // it that the typed quantity was not taken.
    m_vuePanier = new PanierAchatVue([this](qint64 id, double q) { return definirQuantite(id, q); });
    connect(m_vuePanier, &PanierAchatVue::diminuer, this, &AjouterAchatPage::diminuer);
    connect(m_vuePanier, &PanierAchatVue::augmenter, this, &AjouterAchatPage::augmenter);
    connect(m_vuePanier, &PanierAchatVue::retirer, this, &AjouterAchatPage::retirer);
    connect(m_vuePanier, &PanierAchatVue::prixAchatSaisi, this, &AjouterAchatPage::saisirPrixAchat);
    connect(m_vuePanier, &PanierAchatVue::prixVenteSaisi, this, &AjouterAchatPage::saisirPrixVente);
    connect(m_vuePanier, &PanierAchatVue::lotSaisi, this, &AjouterAchatPage::saisirLot);
    connect(m_vuePanier, &PanierAchatVue::dateDemandee, this, &AjouterAchatPage::choisirDateLot);
    connect(m_vuePanier, &PanierAchatVue::dateEffacee, this, &AjouterAchatPage::effacerDateLot);
    corps->addWidget(m_vuePanier, 5);

    m_pied = new PiedAchat;
    connect(m_pied, &PiedAchat::fournisseurChoisi, this, &AjouterAchatPage::selectionnerFournisseur);
    connect(m_pied, &PiedAchat::modePaiementChoisi, this, &AjouterAchatPage::choisirModePaiement);
    connect(m_pied, &PiedAchat::nouveauFournisseur, this, &AjouterAchatPage::nouveauFournisseur);
    connect(m_pied, &PiedAchat::valider, this, &AjouterAchatPage::save);

    m_cadre->setBody(m_corps);
    m_cadre->setBottomBar(m_pied);
    // Runs last, since it needs both the layout of m_corps and m_vuePanier.
    disposer();
}

void AjouterAchatPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    disposer();
}

void AjouterAchatPage::disposer() {
    // The cast relies on construire having given m_corps a QBoxLayout; another kind of layout
    // there would make it invalid.
    auto* corps = static_cast<QBoxLayout*>(m_corps->layout());
    // Two separate widths are tested: one puts products and cart side by side or one above the
    // other, the other stacks the price fields within the cart.
    corps->setDirection(width() >= largeurCoteACote ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_vuePanier->setPrixEmpiles(width() < largeurPrixCoteACote);
}

void AjouterAchatPage::retranslate() {
    m_cadre->setTitle(selon("Nouvel achat", "New purchase"));
    m_actionScanContinu->setToolTip(QStringLiteral("Scan continu"));
    m_actionScanContinu->setAccessibleName(m_actionScanContinu->toolTip());
    m_actionAnnulerScan->setToolTip(selon("Annuler le dernier scan", "Undo last scan"));
    m_actionAnnulerScan->setAccessibleName(m_actionAnnulerScan->toolTip());
    m_actionFermer->setToolTip(selon("Fermer", "Close"));
    m_actionFermer->setAccessibleName(m_actionFermer->toolTip());
    m_produits->retranslate();
    m_vuePanier->retranslate();
    m_pied->retranslate(m_modePaiement);
    majOptionsFournisseurs();
    // The cart is rebuilt from m_panier, so its lines are written again in the new language
    // without losing quantities or prices.
    reconstruirePanier();
    majEtat();
}

void AjouterAchatPage::majOptionsFournisseurs() {
    m_pied->setFournisseurs(m_fournisseurs, m_fournisseurId);
}

// Codes from a keyboard reader are taken only while the page is open, no save is running and the
// user holds the right to use product codes for purchases.
bool AjouterAchatPage::peutLireClavier() const {
    return !m_enregistrement && !estTerminee() &&
           m_services.securite.contexteSecurite().peut(PermissionsApplication::codesProduitsUtiliserAchat);
}

// Derives what is enabled from the page's state in one place. Call it after changing
// m_enregistrement, m_dernierAjout or m_chargementFournisseurs, or the controls keep showing the
// earlier state.
void AjouterAchatPage::majEtat() {
    m_actionScanContinu->setEnabled(!m_enregistrement);
    m_actionAnnulerScan->setEnabled(m_dernierAjout.has_value() && !m_enregistrement);
    m_actionFermer->setEnabled(!m_enregistrement);
    m_produits->setModifiable(!m_enregistrement);
    m_vuePanier->setModifiable(!m_enregistrement);
    m_pied->setEtat(m_enregistrement, m_chargementFournisseurs);
    m_lecteur->setActif(peutLireClavier());
    majTotal();
}

void AjouterAchatPage::majTotal() {
    m_pied->setTotal(AffichageAchats::fcfa(total()));
    m_vuePanier->montrerVide(m_panier.estVide());
}

void AjouterAchatPage::msg(const QString& texte, MessageBar::Kind couleur) {
    // Answers may arrive after the page has finished; their messages are dropped then.
    if (!estTerminee()) {
        MessageBar::show(this, texte, couleur);
    }
}

QString AjouterAchatPage::texteMarge(const LignePanierAchat& ligne) {
    return PanierAchatVue::texteMarge(ligne);
}

// For changes to the set of lines. When a single existing line changes, majCarte updates that card
// and the total without rebuilding the others.
void AjouterAchatPage::reconstruirePanier() {
    m_vuePanier->reconstruire(m_panier);
    majEtat();
}

void AjouterAchatPage::majCarte(qint64 produitId) {
    m_vuePanier->majLigne(m_panier, produitId);
    majTotal();
}

// ---- Loads ----

const QList<Produit>& AjouterAchatPage::tousProduits() const {
    return m_produits->modele()->produits();
}

QList<Produit> AjouterAchatPage::produitsAffiches() const {
    return m_produits->modele()->produitsAffiches();
}

void AjouterAchatPage::load() {
    // The worker gets the service alone; the page's members are touched in the two answers below.
    ProduitService& produits = m_services.catalogue.produits();
    BackgroundTask::lancer<QList<Produit>>(
        this, [&produits] { return produits.recupererProduits(); },
        [this](const QList<Produit>& lus) {
            m_chargementProduits = false;
            m_produits->setProduits(lus);
        },
        [this](std::exception_ptr erreur) {
            // A failed load leaves the list empty and says why, with the way to try again.
            m_chargementProduits = false;
            m_produits->setProduits({}, BackgroundTask::message(erreur));
        });
}

// An empty set means an ordinary load. A filled one holds the supplier ids known before a
// creation, and an id outside it marks the supplier just saved.
void AjouterAchatPage::chargerFournisseurs(const QSet<qint64>& connus) {
    FournisseurService& fournisseurs = m_services.achats.fournisseurs();
    BackgroundTask::lancer<QList<Fournisseur>>(
        this, [&fournisseurs] { return fournisseurs.recupererFournisseurs(); },
        [this, connus](const QList<Fournisseur>& lus) {
            m_fournisseurs = lus;
            m_chargementFournisseurs = false;
            // After "Nouveau fournisseur" the one just saved is chosen; otherwise the choice
            // holds while its supplier is still listed.
            std::optional<qint64> nouveau;
            bool present = false;
            for (const Fournisseur& f : lus) {
                // With 0, 3 and 7 known and 3, 7 and 9 read, 9 is chosen. If several are new, the
                // last one listed wins.
                if (!connus.isEmpty() && f.id && !connus.contains(*f.id))
                    nouveau = f.id;
                // The first test is needed because two empty optionals compare equal: without it,
                // a supplier without an id would match the absence of a choice.
                present = present || (m_fournisseurId && f.id == m_fournisseurId);
            }
            if (nouveau) {
                m_fournisseurId = nouveau;
            } else if (!present) {
                // The chosen supplier is no longer in the list, so keeping its id would leave a
                // choice that fournisseurSelectionne cannot resolve.
                m_fournisseurId.reset();
            }
            majOptionsFournisseurs();
            majEtat();
        },
        [this](std::exception_ptr erreur) {
            // A failed read leaves m_fournisseurs and the current choice as they were and gives
            // the reason in a message.
            m_chargementFournisseurs = false;
            msg(QStringLiteral("Impossible de charger les fournisseurs.") + QLatin1Char(' ') +
                BackgroundTask::message(erreur));
            majEtat();
        });
}

void AjouterAchatPage::filtre(const QString& texte) {
    m_produits->filtrer(texte);
}

// ---- The cart ----

int AjouterAchatPage::indexDe(qint64 produitId) const {
    return m_panier.indexDe(produitId);
}

double AjouterAchatPage::total() const {
    return m_panier.sousTotal();
}

bool AjouterAchatPage::add(const Produit& produit) {
    // Must be read before the product is added: afterwards its line exists and a new line could
    // not be told from an increased one.
    const bool nouvelle = indexDe(produit.id.value_or(0)) < 0;
    const ResultatLignes r = m_panier.ajouterProduit(produit);
    if (!r.accepte()) {
        // A silent refusal shows no message, but the caller still gets false, so a scan is not
        // announced as added.
        if (!r.silencieux())
            msg(selon(r.francais, r.anglais));
        return false;
    }
    if (nouvelle)
        reconstruirePanier();
    else
        majCarte(produit.id.value_or(0));
    return true;
}

// A refused change left the cart as it was, so there is nothing to redraw.
void AjouterAchatPage::apresChangement(qint64 produitId, const ResultatLignes& resultat) {
    if (resultat.accepte())
        majCarte(produitId);
}

void AjouterAchatPage::augmenter(qint64 produitId) {
    // indexDe gives a negative index when the line has gone; it is passed on as it is, and the
    // cart's result decides whether anything is redrawn.
    apresChangement(produitId, m_panier.augmenter(indexDe(produitId)));
}

void AjouterAchatPage::diminuer(qint64 produitId) {
    apresChangement(produitId, m_panier.diminuer(indexDe(produitId)));
}

bool AjouterAchatPage::definirQuantite(qint64 produitId, double quantite) {
    // While a save runs the answer is a refusal, which the cart view receives through its
    // callback.
    if (m_enregistrement) {
        return false;
    }
    const ResultatLignes r = m_panier.definirQuantite(indexDe(produitId), quantite);
    apresChangement(produitId, r);
    return r.accepte();
}

void AjouterAchatPage::retirer(qint64 produitId) {
    if (m_panier.retirer(indexDe(produitId)).accepte()) {
        // Removing a line changes the set of cards, so the whole cart is rebuilt rather than one
        // card.
        reconstruirePanier();
    }
}

void AjouterAchatPage::saisirPrixAchat(qint64 produitId, const QString& texte) {
    // A text that cannot be read, such as a half-typed or emptied field, leaves the last accepted
    // price in the cart. A typed "12 000" is passed on as 12000.
    if (const std::optional<double> prix = lirePrix(texte)) {
        apresChangement(produitId, m_panier.definirPrix(indexDe(produitId), *prix));
    }
}

void AjouterAchatPage::saisirPrixVente(qint64 produitId, const QString& texte) {
    if (const std::optional<double> prix = lirePrix(texte)) {
        apresChangement(produitId, m_panier.definirPrixVente(indexDe(produitId), *prix));
    }
}

void AjouterAchatPage::saisirLot(qint64 produitId, const QString& texte) {
    // The lot text enters no amount, so neither the card nor the total is refreshed.
    m_panier.definirLot(indexDe(produitId), texte);
}

void AjouterAchatPage::choisirDateLot(qint64 produitId, DateLot quelle) {
    const int index = indexDe(produitId);
    if (index < 0 || m_enregistrement) {
        return;
    }
    const LignePanierAchat& ligne = m_panier.at(index);
    const QDate aujourdhui = m_services.horloge.maintenant().date();
    // The picker opens on the date already set. Without one, manufacture starts at today and
    // expiry 30 days later: on 1 March it proposes 31 March.
    const QDate initiale = quelle == DateLot::fabrication
                               ? ligne.dateFabricationLot.value_or(aujourdhui)
                               : ligne.datePeremptionLot.value_or(aujourdhui.addDays(30));
    const QString titre =
        quelle == DateLot::fabrication ? QStringLiteral("Fabrication") : QStringLiteral("Péremption");
    QPointer<AjouterAchatPage> moi(this);
    // The callback keeps the product id and not the index or the line: lines may be added or
    // removed while the picker is open, so the position is looked up again.
    m_ouvertures.choisirDate(
        this, titre, initiale, [this, moi, produitId, quelle](std::optional<QDate> date) {
            // moi comes first because estTerminee is called on this page, which may be gone. No
            // date means the picker was left, and the stored one stays.
            if (!moi || estTerminee() || !date) {
                return;
            }
            apresChangement(produitId, m_panier.definirDateLot(indexDe(produitId), quelle, date));
        });
}

void AjouterAchatPage::effacerDateLot(qint64 produitId, DateLot quelle) {
    if (m_enregistrement) {
        return;
    }
    // An empty date goes through the same cart call as a chosen one and clears the value.
    apresChangement(produitId, m_panier.definirDateLot(indexDe(produitId), quelle, std::nullopt));
}

// ---- Products and suppliers created from the page ----

void AjouterAchatPage::nouveauProduit(const QString& codeInitial) {
    if (m_enregistrement || estTerminee()) {
        return;
    }
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.creerProduit(this, codeInitial, [this, moi](std::optional<NouveauProduitAchatResultat> r) {
        if (!moi || estTerminee() || !r) {
            return;
        }
        // The reload comes first so that the new product is read into the list even when its cart
        // line is refused below.
        load();
        LignePanierAchat ligne;
        // A refused quantity arrives here as an exception; it ends in a message and the cart is
        // left unchanged.
        try {
            ligne = LignePanierAchat::creer(r->produit, r->quantite, r->prixAchat);
        } catch (const std::exception&) {
            msg(selon("Quantité invalide.", "Invalid quantity."));
            return;
        }
        m_panier.placer(ligne);
        reconstruirePanier();
    });
}

void AjouterAchatPage::nouveauFournisseur() {
    if (m_enregistrement || estTerminee()) {
        return;
    }
    // The 0 keeps the set from being empty when no supplier exists yet. chargerFournisseurs takes
    // an empty set as an ordinary load and would then not select the first supplier created.
    QSet<qint64> connus{0};
    for (const Fournisseur& f : std::as_const(m_fournisseurs)) {
        connus.insert(f.id.value_or(0));
    }
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.nouveauFournisseur(this, [this, moi, connus](bool enregistre) {
        // Without a saved supplier the list is not read again, and the current choice stays.
        if (moi && !estTerminee() && enregistre) {
            chargerFournisseurs(connus);
        }
    });
}

// Resolves the chosen id against the list last read. The result is a copy, so it stays usable if
// the list is replaced while a dialog is open.
std::optional<Fournisseur> AjouterAchatPage::fournisseurSelectionne() const {
    if (!m_fournisseurId) {
        return std::nullopt;
    }
    for (const Fournisseur& f : m_fournisseurs) {
        if (f.id == m_fournisseurId) {
            return f;
        }
    }
    return std::nullopt;
}

void AjouterAchatPage::selectionnerFournisseur(std::optional<qint64> id) {
    // The supplier belongs to the purchase being written, so it cannot change until the save
    // answers.
    if (m_enregistrement) {
        return;
    }
    m_fournisseurId = id;
    m_pied->setFournisseur(id);
}

void AjouterAchatPage::choisirModePaiement(const std::optional<QString>& code) {
    // Stored as chosen; save normalises it for its own checks, and retranslate hands it to the
    // footer again.
    m_modePaiement = code;
    m_pied->setModePaiement(code);
}

// ---- Validation ----

void AjouterAchatPage::save() {
    // The cart's own refusal comes first, so the buyer hears about a wrong line before any
    // question about payment or confirmation.
    if (const std::optional<QString> refus = m_panier.refusEnregistrement()) {
        msg(*refus);
        return;
    }
    if (m_enregistrement || estTerminee()) {
        return;
    }
    const std::optional<Fournisseur> fournisseur = fournisseurSelectionne();
    // The service refuses mixed payment, and credit without a supplier, before writing
    // anything; saying so before the confirmation spares the buyer a question whose answer
    // cannot go through.
    if (m_modePaiement) {
        // Compared in normalised form, since the stored choice may be written differently from the
        // constants.
        const QString mode = ModesPaiement::normaliser(*m_modePaiement);
        if (mode == ModesPaiement::mixte) {
            msg(AchatService::messageCreditOuMixte());
            return;
        }
        // A supplier without an id is treated like no supplier: a credit purchase needs one that
        // is recorded.
        if (mode == ModesPaiement::credit && !(fournisseur && fournisseur->id)) {
            msg(AchatService::messageFournisseurCredit());
            return;
        }
    }
    // Lines, mode and supplier are copied before the question is asked, so what gets recorded is
    // what the buyer confirmed, even if the page changes before the answer.
    const QList<LignePanierAchat> lignes = m_panier.lignes();
    const std::optional<QString> mode = m_modePaiement;
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.confirmer(this, AffichageAchats::fcfa(total()),
                           [this, moi, fournisseur, lignes, mode](bool valider) {
                               // The saving flag is tested again here because the answer comes
                               // later: a second confirmation must not start another save while
                               // one is running.
                               if (!moi || estTerminee() || !valider || m_enregistrement) {
                                   return;
                               }
                               enregistrer(fournisseur, lignes, mode);
                           });
}

void AjouterAchatPage::enregistrer(std::optional<Fournisseur> fournisseur, QList<LignePanierAchat> lignes,
                                   std::optional<QString> mode) {
    // Set before the task starts, so that majEtat locks the inputs and the keyboard reader for the
    // whole time of the write.
    m_enregistrement = true;
    majEtat();
    AchatService& achats = m_services.achats.achats();
    // Without a supplier the purchase goes out with an empty id and an empty name, which the
    // history card then shows as no supplier.
    const std::optional<qint64> id = fournisseur ? fournisseur->id : std::nullopt;
    const QString nom = fournisseur ? fournisseur->nom : QString();
    // The reference is settled before the task starts. An ordinary failure does not make
    // m_tentative forget it, so a retry of the same cart can be recognised as the same purchase
    // instead of being stored twice.
    const QString reference =
        m_tentative.referencePour(id, mode, lignes, [&achats] { return achats.nouvelleReference(); });
    BackgroundTask::lancer<AchatGroupe>(
        this,
        [&achats, id, nom, lignes, mode, reference] {
            // The task works on its own copies of the values; it reads neither the cart nor the
            // page.
            return achats.enregistrerAchatAvecDetails(id, nom, lignes, mode, reference);
        },
        [this](const AchatGroupe& achat) {
            // This attempt is over, so the next purchase must not take up its reference.
            m_tentative.oublier();
            msg(QStringLiteral("Achat enregistré."), MessageBar::Kind::Success);
            // The page closes once the label step is over: the purchase is stored, and its
            // cart must not be ready to be recorded a second time.
            m_panier.vider();
            // The undo would point at a line the cart no longer has.
            m_dernierAjout.reset();
            // Cleared before the label step, whose call of majEtat would otherwise leave the page
            // locked.
            m_enregistrement = false;
            etapeEtiquettes(achat);
        },
        [this](std::exception_ptr erreur) {
            // The page is unlocked first and the cart is kept, so the buyer can correct it or try
            // again.
            m_enregistrement = false;
            majEtat();
            try {
                // Rethrown to tell one type apart: a purchase already recorded ends as a success,
                // and any other failure becomes a message.
                std::rethrow_exception(erreur);
            } catch (const AchatDejaEnregistreException& deja) {
                // An earlier attempt of this cart went through: it is stored, once.
                m_tentative.oublier();
                msg(deja.message(), MessageBar::Kind::Success);
                m_panier.vider();
                m_dernierAjout.reset();
                // The result is true because the purchase is stored, although by an earlier
                // attempt, so the opener has to treat it as a new record.
                fermer(true);
            } catch (...) {
                msg(AffichageAchats::echecEnregistrement(erreur));
            }
        });
}

void AjouterAchatPage::etapeEtiquettes(const AchatGroupe& achat) {
    // Labels are offered only when a way to open them was supplied and the user may print codes;
    // otherwise the page closes at once.
    if (!m_ouvertures.etiquettes ||
        !m_services.securite.contexteSecurite().peut(PermissionsApplication::codesProduitsImprimer)) {
        fermer(true);
        return;
    }
    // Shows the emptied cart and a zero total while the label question is open, and unlocks the
    // controls.
    majEtat();
    QPointer<AjouterAchatPage> moi(this);
    // The page stays open until this callback runs, then closes with true whatever was chosen
    // about the labels.
    proposerEtiquettesAchat(this, achat, m_ouvertures.etiquettes, [moi] {
        if (moi)
            moi->fermer(true);
    });
}

void AjouterAchatPage::fermer(bool enregistre) {
    // Several paths can lead here, such as the back button and the end of the label step; the
    // first one ends the page and later calls do nothing.
    if (estTerminee()) {
        return;
    }
    // The session and the reader stop before the page ends, so no further code is taken for a cart
    // that is being left.
    m_session->dispose();
    m_lecteur->setActif(false);
    // An empty result, unlike true, reads as false in the callback of AchatsPage, which then does
    // not reload.
    terminer(enregistre ? QVariant(true) : QVariant());
}

// ---- Scanning ----

void AjouterAchatPage::scanResult(const QString& code, SourceScanProduit source) {
    // Keyboard readings and single scans both come through here, so one test keeps codes out
    // during a save or after the end.
    if (m_enregistrement || estTerminee()) {
        return;
    }
    lancerScanEnTache(this, *m_session, m_session->preparer(code, source),
                      [this](const ResultatScanProduit& resultat) { traiterResultatScan(resultat); });
}

void AjouterAchatPage::traiterResultatScan(const ResultatScanProduit& resultat) {
    if (estTerminee()) {
        return;
    }
    // The cases are tested in this order so that only a found product reaches the cart: first a
    // repeat, then an unknown code, then any other refusal or a result without a product.
    if (resultat.estDoublon) {
        // The repeat was not counted: the buyer is told so, as on every scanning page.
        ScanProduitSnackBar::signalerDoublonIgnore(this, m_services.catalogue.feedbackScan());
        return;
    }
    if (resultat.statut == StatutScanProduit::inconnu) {
        traiterCodeInconnu(resultat.code);
        return;
    }
    if (resultat.statut != StatutScanProduit::trouve || !resultat.produit) {
        ScanProduitSnackBar::afficherSnackBar(this, m_services.catalogue.feedbackScan(), resultat.message,
                                              resultat.statut);
        return;
    }
    const Produit& produit = *resultat.produit;
    const qint64 id = produit.id.value_or(0);
    const int index = indexDe(id);
    // Must be read before add changes the line. A line at 3 gives 3, which the undo restores; a
    // product not yet in the cart gives no value, which tells the undo to remove the line.
    const std::optional<double> avant =
        index >= 0 ? std::optional<double>(m_panier.at(index).quantiteX2.enUnites()) : std::nullopt;
    // The cart refused the product: add has dealt with the message, and the previous undo stays
    // valid.
    if (!add(produit)) {
        return;
    }
    // Each accepted scan replaces the record of the one before, so the undo goes back one scan and
    // no further.
    m_dernierAjout = DernierAjoutAchat{id, avant};
    // add refreshed the page before m_dernierAjout was set, so the undo action needs this second
    // refresh to become available.
    majEtat();
    const int apres = indexDe(id);
    ScanProduitSnackBar::afficherSnackBar(
        this, m_services.catalogue.feedbackScan(),
        selon("%1 ajouté — quantité : %2.", "%1 added — quantity: %2.")
            .arg(produit.nom,
                 DisplayFormats::decimal(apres >= 0 ? m_panier.at(apres).quantiteX2.enUnites() : 0)),
        StatutScanProduit::trouve);
}

void AjouterAchatPage::traiterCodeInconnu(const QString& code) {
    // The right is read before the choice opens and handed to it, so that creation can be offered
    // or left out.
    const bool peutCreer = m_services.securite.contexteSecurite().peut(PermissionsApplication::produitsCreer);
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.codeInconnu(this, peutCreer, code,
                             [this, moi, code](std::optional<ActionCodeProduitInconnu> choix) {
                                 // Leaving the dialog without a choice gives no value, and the
                                 // code is dropped.
                                 if (!moi || estTerminee() || !choix) {
                                     return;
                                 }
                                 switch (*choix) {
                                 case ActionCodeProduitInconnu::creerProduit:
                                     // The unknown code is passed on as the initial code of the
                                     // new product, so it does not have to be typed.
                                     nouveauProduit(code);
                                     break;
                                 case ActionCodeProduitInconnu::rechercherProduit:
                                     // The field's change runs the filter.
                                     m_produits->recherche()->setText(code);
                                     filtre(code);
                                     break;
                                 case ActionCodeProduitInconnu::ressayer:
                                     // Without this reset, reading the same code again straight
                                     // away could be dropped as a repeat.
                                     m_session->reinitialiserAntiRebond();
                                     break;
                                 case ActionCodeProduitInconnu::annuler:
                                     break;
                                 }
                             });
}

void AjouterAchatPage::scan() {
    // No test for a running save is needed here: scanResult makes it when the code arrives.
    if (estTerminee()) {
        return;
    }
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.scannerCode(this, [this, moi](std::optional<ScanCodeProduitResultat> lecture) {
        // A scanner closed without a reading gives no value, and nothing is added.
        if (moi && !estTerminee() && lecture) {
            scanResult(lecture->code, lecture->source);
        }
    });
}

void AjouterAchatPage::scanContinu() {
    if (m_enregistrement || estTerminee()) {
        return;
    }
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.scannerContinu(
        this, [this, moi](const ScanCodeProduitResultat& lecture, std::function<void(bool)> reponse) {
            if (!moi || estTerminee() || m_enregistrement) {
                // The scanner is answered even when the page cannot take the code; returning
                // without a reply would leave it without the outcome of its reading.
                reponse(false);
                return;
            }
            lancerScanEnTache(this, *m_session, m_session->preparer(lecture.code, lecture.source),
                              [this, reponse](const ResultatScanProduit& resultat) {
                                  // The cart is updated before the reply goes out, so the scanner
                                  // hears the outcome of a reading that has been fully handled.
                                  traiterResultatScan(resultat);
                                  reponse(scanCompteCommeLu(resultat));
                              });
        });
}

void AjouterAchatPage::annulerDernierScan() {
    if (!m_dernierAjout || m_enregistrement) {
        return;
    }
    const int index = indexDe(m_dernierAjout->produitId);
    if (index < 0) {
        // The line was deleted meanwhile: nothing to take back, and the undo stays offered.
        return;
    }
    // No earlier quantity means that the scan created the line, so taking it back removes the line
    // whole.
    if (!m_dernierAjout->quantiteAvant) {
        m_panier.retirer(index);
        // Reset before the rebuild, because reconstruirePanier runs majEtat, which reads
        // m_dernierAjout to enable the undo.
        m_dernierAjout.reset();
        reconstruirePanier();
        return;
    }
    // Both values are copied out first, since the reset destroys the record that holds them.
    const qint64 produitId = m_dernierAjout->produitId;
    const double avant = *m_dernierAjout->quantiteAvant;
    m_dernierAjout.reset();
    // The quantity from before the scan is restored outright: a line at 3 that was scanned to 4
    // and then edited to 10 goes back to 3.
    apresChangement(produitId, m_panier.definirQuantite(index, avant));
    // apresChangement refreshes just the card and the total, so the undo action has to be disabled
    // here.
    majEtat();
}

} // namespace zelvan
