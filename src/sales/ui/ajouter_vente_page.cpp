/*
 * Runs the checkout: a cart is filled from the product list or from scanned codes, checked,
 * confirmed, recorded as a sale and followed by the choice of a document. Cart operations come
 * back through appliquer, which refreshes what the cart shows. Validation is a chain of background
 * tasks and dialogs: register check for cash, verifierVente, confirmation, QR payment for mobile
 * money, recording, payment history. m_enregistrement is held along that chain and blocks changes
 * to the cart, the customer and the payment method. Late answers check estTerminee before touching
 * the page, and a QPointer where the page may already be destroyed.
 */
#include "sales/ui/ajouter_vente_page.h"

#include "cash/caisse_exception.h"
#include "cash/caisse_service.h"
#include "cash/services_caisse.h"
#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/ui/barcode_keyboard_listener.h"
#include "catalogue/ui/scan_en_tache.h"
#include "catalogue/ui/scan_produit_snack_bar.h"
#include "core/app_settings_service.h"
#include "core/commit_echoue_exception.h"
#include "core/format_error.h"
#include "core/horloge.h"
#include "core/message_erreur_application_service.h"
#include "core/permission_refusee_exception.h"
#include "core/permissions_application.h"
#include "core/services_core.h"
#include "customers/client_service.h"
#include "customers/services_clients.h"
#include "payments/modes_paiement.h"
#include "payments/paiement_electronique_service.h"
#include "payments/services_paiements.h"
#include "payments/statuts_paiement.h"
#include "sales/services_ventes.h"
#include "sales/ui/caisse_pro_entete.h"
#include "sales/ui/caisse_pro_panier_panel.h"
#include "sales/ui/caisse_pro_produits_panel.h"
#include "sales/ui/detail_vente_page.h"
#include "sales/ui/selection_lots_vente_page.h"
#include "sales/vente_exception.h"
#include "sales/vente_service.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "stock/lot_exception.h"
#include "stock/services_stock.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/forms/form_style.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/page_services.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTabBar>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

// Fits only failures up to and including the recording, since it says the stock is unchanged. Once
// the sale is stored, failures go through echecApresEnregistrement instead.
QString messageEchecEnregistrement() {
    return Page::selon("Échec de l’enregistrement de la vente ; le stock n’a pas été modifié.",
                       "Saving the sale failed; the stock was not changed.");
}

// The refusals that carry their own sentence for the cashier; anything else (the database,
// a broken invariant) is reported by the fixed failure text.
std::optional<QString> messageRefus(const std::exception& erreur) {
    if (const auto* e = dynamic_cast<const VenteException*>(&erreur)) {
        return e->message();
    }
    if (const auto* e = dynamic_cast<const CaisseException*>(&erreur)) {
        return e->message();
    }
    if (const auto* e = dynamic_cast<const LotException*>(&erreur)) {
        return e->message();
    }
    if (const auto* e = dynamic_cast<const PermissionRefuseeException*>(&erreur)) {
        return e->message();
    }
    // A full disk, or a commit whose outcome could not be learnt, has its own sentence: the
    // fixed one would claim nothing was stored.
    if (const auto* e = dynamic_cast<const DatabaseException*>(&erreur);
        e && (disquePlein(*e) || dynamic_cast<const IssueInconnueException*>(e))) {
        return MessageErreurApplicationService::pourUtilisateur(erreur);
    }
    // No sentence of its own: echecAvantEnregistrement then falls back to
    // messageEchecEnregistrement.
    return std::nullopt;
}

// Tells referencePour whether a new attempt is for the same sale. Lines are compared in order by
// product, quantity and unit price, so lines A, B against B, A count as different, and so does a
// line whose price was updated after a refusal.
bool memesLignes(const QList<LignePanier>& a, const QList<LignePanier>& b) {
    // The loop indexes both lists by the length of the first, so unequal sizes have to leave
    // before it.
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].produit.id != b[i].produit.id || a[i].quantiteX2 != b[i].quantiteX2 ||
            a[i].produit.prixVente != b[i].produit.prixVente) {
            return false;
        }
    }
    return true;
}

// Answers of the page's dialogs, received as the chosen number in the callback given to ouvrir.
// The values 0 to 7 are distinct across the dialogs, though not listed in order; a new answer
// needs a number from 8 on.
constexpr int choixRetour = 0;
constexpr int choixValider = 1;
constexpr int choixVoir = 2;
constexpr int choixTerminer = 3;
constexpr int choixPartager = 6;
constexpr int choixImprimer = 7;
constexpr int choixContinuer = 4;
constexpr int choixAbandonner = 5;

} // namespace

AjouterVentePage::AjouterVentePage(PageServices& services, ImagesProduits images, Ouvertures ouvertures,
                                   QWidget* parent)
    : Page(parent), m_services(services), m_images(std::move(images)), m_ouvertures(std::move(ouvertures)) {
    setObjectName(QStringLiteral("ajouter-vente-page"));
    // Done first so that the handlers can later call an opening without testing whether the
    // application supplied it.
    completerOuvertures();
    // The session has to exist before construire, whose widgets send scanned and typed codes to
    // it.
    m_session = std::make_unique<SessionScanProduitController>(services.catalogue.codesProduits(),
                                                               services.catalogue.feedbackScan(), m_horloge);
    chargerReglagesScanEnTache(this, *m_session, services.catalogue.parametresScanner());
    construire();
    // retranslate writes into the widgets made by construire, so they must exist before a change
    // of language can reach it.
    connectRetranslation();
    // Both loads start at once; each applies its result only while the page is open.
    chargerProduits();
    chargerClients();
}

// After a normal close fermer has already disposed the session, so dispose runs a second time here
// and must stay repeatable. This call serves the page that is destroyed without going through
// fermer.
AjouterVentePage::~AjouterVentePage() {
    if (m_session) {
        m_session->dispose();
    }
}

// Builds the page from the top down: the keyboard listener around the scaffold, then in its body
// the header, the tabs, the two panels and the footer. Texts are left empty for retranslate, and
// enabled states are left to majVue.
void AjouterVentePage::construire() {
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBackHandler([this] { retour(); });
    // The listener starts with the present answer of peutLireClavier; majVue gives it the new one
    // when the page becomes busy or free again.
    m_lecteur = new BarcodeKeyboardListener(
        m_cadre, [this](const QString& code) { ajouterProduitDepuisCode(code, SourceScanProduit::hid); },
        peutLireClavier(), delaiEntreTouches);
    racine->addWidget(m_lecteur);

    auto* corps = new QWidget;
    auto* colonne = new QVBoxLayout(corps);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    // A widget that carries a style sheet polishes everything under it again each time it
    // moves to another parent, some of it several times over: the body takes its place under
    // the scaffold while still empty, and each part below is made in its place.
    m_cadre->setBody(corps);

    m_entete = new CaisseProEntete({
                                       .onScanContinu = [this] { scannerContinu(); },
                                       .onAnnulerDernierScan = [this] { annulerDernierScan(); },
                                       .onAnnulerVente = [this] { annulerVente(); },
                                   },
                                   corps);
    colonne->addWidget(m_entete);

    m_onglets = new QTabBar(corps);
    m_onglets->setObjectName(QStringLiteral("caisse-pro-onglets"));
    // Tab 0 is the products and tab 1 the cart. afficherOnglet and the tab titles rely on these
    // positions, so a new tab must not be inserted before them.
    m_onglets->addTab(QString());
    m_onglets->addTab(QString());
    m_onglets->setExpanding(true);
    m_onglets->setDrawBase(false);
    m_onglets->setStyleSheet(StylesPages::caisseOnglets());
    // Connected only after both tabs are added: QTabBar emits currentChanged when its first tab
    // arrives, and afficherOnglet would then use panels that are not made yet.
    connect(m_onglets, &QTabBar::currentChanged, this, [this](int index) { afficherOnglet(index); });
    colonne->addWidget(m_onglets);

    m_corps = new QWidget(corps);
    auto* panneaux = new QHBoxLayout(m_corps);
    panneaux->setContentsMargins(12, 12, 12, 12);
    panneaux->setSpacing(12);
    m_produitsPanel = new CaisseProProduitsPanel(
        m_images,
        {
            .onRecherche = [this](const QString& texte) { rechercherProduit(texte); },
            .onScanner = [this] { scannerCode(); },
            .onAjouter = [this](const Produit& produit) { ajouterProduit(produit); },
            .onCodeSaisi =
                [this](const QString& code) { ajouterProduitDepuisCode(code, SourceScanProduit::hid); },
        },
        m_corps);
    m_panierPanel = new CaisseProPanierPanel(
        m_images,
        {
            .onDiminuer = [this](int i) { modifierQuantite(i, -1); },
            .onAugmenter = [this](int i) { modifierQuantite(i, +1); },
            .onQuantiteChangee = [this](int i, double q) { return definirQuantite(i, q); },
            .onRetirer = [this](int i) { retirerLigne(i); },
            .onChoisirLots = [this](int i) { choisirLotsManuellement(i); },
            .onUtiliserFefo = [this](int i) { utiliserFefo(i); },
        },
        m_corps);
    // The two panels share the free width 6 to 4: 1000 pixels give about 600 to the products and
    // 400 to the cart, as far as their minimum sizes allow. When one is hidden, the other takes it
    // all.
    panneaux->addWidget(m_produitsPanel, 6);
    panneaux->addWidget(m_panierPanel, 4);
    colonne->addWidget(m_corps, 1);

    m_pied = new QWidget(corps);
    m_pied->setObjectName(QStringLiteral("caisse-pro-pied"));
    m_pied->setAttribute(Qt::WA_StyledBackground);
    m_pied->setStyleSheet(StylesPages::bandeau(QStringLiteral("caisse-pro-pied"), QStringLiteral("top")));
    // A plain QBoxLayout, because disposer turns it from a row into a column on a narrow page and
    // casts the footer's layout back to this type.
    auto* pied = new QBoxLayout(QBoxLayout::LeftToRight, m_pied);
    pied->setContentsMargins(16, 10, 16, 12);
    pied->setSpacing(12);
    m_selecteurClient = new SelectField;
    m_selecteurClient->setObjectName(QStringLiteral("caisse-pro-client"));
    m_nouveauClient = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_nouveauClient->setObjectName(QStringLiteral("caisse-pro-nouveau-client"));
    m_nouveauClient->setIcone(Glyphes::Glyphe::Personne);
    m_selecteurPaiement = new SelectField;
    m_selecteurPaiement->setObjectName(QStringLiteral("caisse-pro-paiement"));
    m_valider = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_valider->setObjectName(QStringLiteral("caisse-pro-valider"));
    m_valider->setIcone(Glyphes::Glyphe::Valider);
    m_valider->setMinimumHeight(FormStyle::hauteurControle);
    pied->addWidget(m_selecteurClient, 3, Qt::AlignBottom);
    pied->addWidget(m_nouveauClient, 0, Qt::AlignBottom);
    pied->addWidget(m_selecteurPaiement, 2, Qt::AlignBottom);
    pied->addWidget(m_valider, 0, Qt::AlignBottom);
    colonne->addWidget(m_pied);

    // The value 0 is the "no customer" entry made by majOptionsClients. A choice of 0 therefore
    // becomes an empty optional, while 12 selects customer 12.
    connect(m_selecteurClient, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        const qint64 id = valeur.toLongLong();
        selectionnerClient(id > 0 ? std::optional<qint64>(id) : std::nullopt);
    });
    connect(m_selecteurPaiement, &SelectField::valeurChoisie, this,
            [this](const QVariant& valeur) { choisirModePaiement(valeur.toString()); });
    connect(m_nouveauClient, &QPushButton::clicked, this, [this] { ajouterNouveauClient(); });
    connect(m_valider, &QPushButton::clicked, this, [this] { confirmerEtValider(); });

    // Needs the tabs, both panels and the whole footer, so it comes last. It gives the page a
    // first arrangement, which later resize events redo.
    disposer();
}

// Fills in only the entries left empty, so an opening supplied by the application is kept as it
// is.
void AjouterVentePage::completerOuvertures() {
    // The sales' own pages and the unknown-code question, on the checkout's navigator. The
    // pages of the catalogue, the customers and the register come from the application
    // (`Ouvertures` handed to the constructor); one not handed answers at once with nothing,
    // as every opening does without a navigator.
    PageServices& s = m_services;
    // The empty reading is dropped by the page's scannerCode, so pressing the scan button then
    // changes nothing.
    if (!m_ouvertures.scannerCode) {
        m_ouvertures.scannerCode = [](QWidget*, SurLecture lecture) { lecture(std::nullopt); };
    }
    if (!m_ouvertures.scannerContinu) {
        m_ouvertures.scannerContinu = [](QWidget*, SurScanContinu) {};
    }
    if (!m_ouvertures.codeInconnu) {
        m_ouvertures.codeInconnu = [](QWidget* depuis, bool peutCreer, const QString& code,
                                      std::function<void(std::optional<ActionCodeProduitInconnu>)> choix) {
            CodeProduitInconnuDialog::afficher(depuis, peutCreer, code, std::move(choix));
        };
    }
    // No product comes back, so traiterCodeInconnu reloads the list and adds nothing to the cart.
    if (!m_ouvertures.creerProduit) {
        m_ouvertures.creerProduit = [](QWidget*, const QString&,
                                       std::function<void(std::optional<Produit>)> produit) {
            produit(std::nullopt);
        };
    }
    if (!m_ouvertures.choisirLots) {
        m_ouvertures.choisirLots = [&s](QWidget* depuis, const LignePanier& ligne,
                                        std::function<void(std::optional<QList<LotConsomme>>)> lots) {
            auto* nav = Navigator::of(depuis);
            if (!nav) {
                lots(std::nullopt);
                return;
            }
            // The page gets the quantity in units and the lots already chosen for the line.
            // allocations reads the new choice out of the page's result, and an empty optional
            // makes choisirLotsManuellement leave the line alone.
            nav->push(new SelectionLotsVentePage(ligne.produit, ligne.quantiteX2.enUnites(),
                                                 ligne.lotsSelectionnes, s.stock.lots(),
                                                 s.securite.contexteSecurite(), s.horloge),
                      [lots](const QVariant& r) { lots(SelectionLotsVentePage::allocations(r)); });
        };
    }
    // Answering false makes ajouterNouveauClient stop before it reloads the customers.
    if (!m_ouvertures.nouveauClient) {
        m_ouvertures.nouveauClient = [](QWidget*, std::function<void(bool)> enregistre) {
            enregistre(false);
        };
    }
    if (!m_ouvertures.ouvrirCaisse) {
        m_ouvertures.ouvrirCaisse = [](QWidget*) {};
    }
    // No answer counts as no payment: ouvrirPaiementQr records the sale only on an explicit true,
    // so without this opening a mobile-money sale goes back to the cart unrecorded.
    if (!m_ouvertures.paiementQrMobile) {
        m_ouvertures.paiementQrMobile = [](QWidget*, const QString&, double, const QString&,
                                           std::function<void(std::optional<bool>)> resultat) {
            resultat(std::nullopt);
        };
    }
    if (!m_ouvertures.detailVente) {
        // documentVente is copied into the lambda now, so it has to be set in the Ouvertures
        // before they reach the constructor; a later change would not be seen here.
        m_ouvertures.detailVente = [&s, document = m_ouvertures.documentVente](
                                       QWidget* depuis, const VenteGroupe& vente,
                                       std::optional<ActionDocumentVente> action, std::function<void()> fin) {
            auto* nav = Navigator::of(depuis);
            if (!nav) {
                // The checkout closes itself in fin. Without a navigator it must still be called,
                // or the page would stay busy after a stored sale.
                fin();
                return;
            }
            auto* detail =
                new DetailVentePage(vente, s.ventes.ventes(), s.securite.contexteSecurite(), action);
            detail->setOuvertureDocument(document);
            nav->push(detail, [fin](const QVariant&) { fin(); });
        };
    }
}

// ---- State shown by the panels ----

int AjouterVentePage::nombreArticles() const {
    return m_panier.nombreArticles();
}

double AjouterVentePage::total() const {
    return m_panier.total();
}

// The page keeps only the chosen id and looks the customer up in the loaded list, so a reload also
// brings the current name. No choice, or an id that is not in the list, gives no customer.
std::optional<Client> AjouterVentePage::clientSelectionne() const {
    if (!m_clientId) {
        return std::nullopt;
    }
    for (const Client& c : m_clients) {
        // The id is optional: a customer without one is passed over before the dereference.
        if (c.id && *c.id == *m_clientId) {
            return c;
        }
    }
    return std::nullopt;
}

// A reader's codes are taken only while the page is open and not validating, and only for a user
// allowed to use product codes in a sale. The right is asked for again at each call, so a change
// takes effect at the next majVue.
bool AjouterVentePage::peutLireClavier() const {
    return !m_enregistrement && !estTerminee() &&
           m_services.securite.contexteSecurite().peut(PermissionsApplication::codesProduitsUtiliserVente);
}

void AjouterVentePage::ordonnerTabulation() {
    // A cart card is made when its line comes, long after the footer: left to the order of
    // creation, its buttons would come after "Encaisser". Each goes back between the products
    // and the customer, where the cashier sees it.
    QWidget* precedent = m_produitsPanel->dernierControle();
    for (QWidget* controle : m_panierPanel->controlesDesLignes()) {
        QWidget::setTabOrder(precedent, controle);
        precedent = controle;
    }
}

// Refreshes what depends on the cart: the cards, the header, the cart's tab title and the
// validation button. ordonnerTabulation has to follow setLignes, because it orders the controls of
// the cards now shown.
void AjouterVentePage::majPanier() {
    m_panierPanel->setLignes(m_panier.lignes(), m_enregistrement);
    ordonnerTabulation();
    m_entete->setEtat({
        .nombreArticles = nombreArticles(),
        .total = total(),
        .enregistrementEnCours = m_enregistrement,
        .peutAnnulerDernierScan = m_dernierAjout.has_value(),
        .devise = QStringLiteral("FCFA"),
    });
    // The tab shows the number of lines, while the header receives nombreArticles.
    m_onglets->setTabText(1, selon("Panier (%1)", "Cart (%1)").arg(m_panier.taille()));
    if (m_enregistrement) {
        m_valider->setText(selon("Validation en cours", "Validation in progress"));
    } else {
        // Rounding is for display only and leaves the cart's total as it is: 1250.5 is shown as
        // 1251. The empty second argument is there because the sentence already carries the
        // currency.
        m_valider->setText(selon("Encaisser %1 FCFA", "Collect %1 FCFA")
                               .arg(DisplayFormats::montant(std::round(total()), QString())));
    }
    m_valider->setAccessibleName(m_valider->text());
    m_valider->setOccupe(m_enregistrement);
    // The button follows the same two conditions that confirmerEtValider tests again for itself,
    // so other callers of that method meet them too.
    m_valider->setEnabled(!m_enregistrement && !m_panier.estVide());
}

// The refresh to call after m_enregistrement changes or a load ends. majPanier alone would leave
// the selectors, the product panel and the keyboard listener in their earlier state.
void AjouterVentePage::majVue() {
    majPanier();
    m_produitsPanel->setEtat(m_chargementProduits, m_enregistrement);
    // The customer selector also waits for the customers to load, whereas the payment method has a
    // fixed list and does not.
    m_selecteurClient->setEnabled(!m_enregistrement && !m_chargementClients);
    m_nouveauClient->setEnabled(!m_enregistrement);
    m_selecteurPaiement->setEnabled(!m_enregistrement);
    m_lecteur->setActif(peutLireClavier());
    m_cadre->setEnabled(true);
}

// Rebuilds the selector's entries, beginning with "no customer" under the value 0, from the
// customers last loaded. It also runs on a change of language, because that first entry is
// translated.
void AjouterVentePage::majOptionsClients() {
    QList<QPair<QString, QVariant>> options{{selon("Aucun client", "No customer"), QVariant(qlonglong(0))}};
    for (const Client& c : m_clients) {
        const QString telephone = c.telephone.value_or(QString()).trimmed();
        // The separator is added only with a phone number that is not blank, so a customer without
        // one is shown by name alone.
        options.append({telephone.isEmpty() ? c.nom : c.nom + QStringLiteral(" · ") + telephone,
                        QVariant(qlonglong(c.id.value_or(0)))});
    }
    m_selecteurClient->setOptions(options);
    // Set again after the entries were replaced, so that the selector shows the customer held in
    // m_clientId; with none chosen it falls back to entry 0.
    m_selecteurClient->setValeur(QVariant(qlonglong(m_clientId.value_or(0))));
}

// Arranges the page from its width alone, with two separate thresholds: one puts the panels side
// by side or behind tabs, the other lays the footer in a row or a column. The state depends on
// nothing earlier, so calling it at each resize gives the same result for the same width.
void AjouterVentePage::disposer() {
    const int largeur = width();
    const bool coteACote = largeur >= largeurCoteACote;
    const bool uneLigne = largeur >= largeurPiedUneLigne;
    m_coteACote = coteACote;
    m_onglets->setVisible(!coteACote);
    // afficherOnglet reads m_coteACote, which therefore has to be updated before this call.
    afficherOnglet(m_onglets->currentIndex());

    m_piedUneLigne = uneLigne;
    auto* pied = static_cast<QBoxLayout*>(m_pied->layout());
    pied->setDirection(uneLigne ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // In one row the two selectors share the room 3 to 2; stacked, each takes the width.
    pied->setStretchFactor(m_selecteurClient, uneLigne ? 3 : 0);
    pied->setStretchFactor(m_selecteurPaiement, uneLigne ? 2 : 0);
    // The minimum width matters only in the row, where the selectors compete for room; 0 lifts it
    // again once the parts are stacked.
    m_valider->setMinimumWidth(uneLigne ? largeurMinValider : 0);
}

// Side by side, the index is ignored and both panels show. With tabs, index 1 shows the cart and
// any other value shows the products, so one panel is visible in either case.
void AjouterVentePage::afficherOnglet(int index) {
    if (m_coteACote) {
        m_produitsPanel->show();
        m_panierPanel->show();
        return;
    }
    m_produitsPanel->setVisible(index != 1);
    m_panierPanel->setVisible(index == 1);
}

void AjouterVentePage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    disposer();
}

// Sets the texts in the current language. majVue comes last because the cart's tab title and the
// validation button are composed in majPanier from the language and the cart together.
void AjouterVentePage::retranslate() {
    m_cadre->setTitle(selon("Caisse Pro", "Pro register"));
    m_onglets->setTabText(0, selon("Produits", "Products"));
    m_selecteurClient->setLibelle(selon("Client facultatif", "Optional customer"));
    m_selecteurPaiement->setLibelle(selon("Mode de paiement facultatif", "Optional payment method"));
    // Nothing is chosen at first; the label above already says what the list is.
    m_selecteurPaiement->comboBox()->setPlaceholderText(selon("Choisir…", "Choose…"));
    QList<QPair<QString, QVariant>> modes;
    for (const QString& code : modesProposes()) {
        modes.append({libelleModePaiement(code), code});
    }
    m_selecteurPaiement->setOptions(modes);
    m_nouveauClient->setText(selon("Nouveau client", "New customer"));
    m_nouveauClient->setAccessibleName(m_nouveauClient->text());
    m_entete->retraduire();
    m_produitsPanel->retraduire();
    m_panierPanel->retraduire();
    majOptionsClients();
    majVue();
}

// Once the page has ended the text is dropped, so a late result may call this without a test of
// its own.
void AjouterVentePage::message(const QString& texte, MessageBar::Kind couleur) {
    if (estTerminee()) {
        return;
    }
    MessageBar::show(this, texte, couleur);
}

// ---- The cart ----

bool AjouterVentePage::appliquer(const Panier::Resultat& resultat) {
    // Common end of the cart operations. A refusal changes nothing on screen except for its
    // sentence, which a silent refusal leaves out; an accepted change refreshes the cart and
    // returns true.
    if (!resultat.accepte()) {
        if (!resultat.silencieux()) {
            message(selon(resultat.francais, resultat.anglais), MessageBar::Kind::Error);
        }
        return false;
    }
    majPanier();
    return true;
}

// Shared by the product list, the scans and a product just created. The answer tells
// traiterResultatScan whether there is an addition to remember for the undo.
bool AjouterVentePage::ajouterProduit(const Produit& produit) {
    if (m_enregistrement || estTerminee()) {
        return false;
    }
    const bool ajoute = appliquer(m_panier.ajouter(produit));
    // The next product is searched at once, whatever the last one was added with.
    m_produitsPanel->recherche()->lineEdit()->setFocus(Qt::OtherFocusReason);
    return ajoute;
}

void AjouterVentePage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // The checkout opens ready for the first search or scan.
    if (!estTerminee() && !m_enregistrement) {
        m_produitsPanel->recherche()->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}

// Returns false both for a refused quantity and for a page that is validating, so the panel can
// tell that what was typed did not reach the cart.
bool AjouterVentePage::definirQuantite(int index, double quantite) {
    if (m_enregistrement) {
        return false;
    }
    return appliquer(m_panier.definirQuantite(index, quantite));
}

// Only the sign of direction counts: a negative value lowers the quantity and anything else raises
// it, by a step the cart decides.
void AjouterVentePage::modifierQuantite(int index, int direction) {
    if (m_enregistrement) {
        return;
    }
    appliquer(direction < 0 ? m_panier.diminuer(index) : m_panier.augmenter(index));
}

void AjouterVentePage::retirerLigne(int index) {
    if (m_enregistrement) {
        return;
    }
    appliquer(m_panier.retirer(index));
}

void AjouterVentePage::choisirLotsManuellement(int index) {
    // lignes()[index] below needs a valid index, and this handler can be given one from outside
    // the cart, so the range is checked here.
    if (m_enregistrement || index < 0 || index >= m_panier.taille() || !m_ouvertures.choisirLots) {
        return;
    }
    // A copy, because the cart may change while the lot page is open. The product's id is kept
    // beside it to find the line again.
    const LignePanier ligne = m_panier.lignes()[index];
    const qint64 produitId = ligne.produit.id.value_or(0);
    // The answer may come after the page is destroyed. moi is null by then, and it has to be
    // tested before estTerminee, which is itself a call on the page.
    QPointer<AjouterVentePage> moi(this);
    m_ouvertures.choisirLots(this, ligne, [this, moi, produitId](std::optional<QList<LotConsomme>> lots) {
        if (!moi || estTerminee() || !lots || m_enregistrement) {
            return;
        }
        // The line may have moved meanwhile: find its product again.
        appliquer(m_panier.choisirLots(m_panier.indexDe(produitId), *lots));
    });
}

void AjouterVentePage::utiliserFefo(int index) {
    if (m_enregistrement) {
        return;
    }
    appliquer(m_panier.utiliserFefo(index));
}

// Undoes the last scanned addition by handing the cart the quantity held before it, rather than by
// taking a unit off. If the scan raised a product from 2 to 3, remettre is given 2; if the product
// was not in the cart, it is given an empty optional.
void AjouterVentePage::annulerDernierScan() {
    if (m_enregistrement || !m_dernierAjout) {
        return;
    }
    // The remembered quantity is a number of units, while the cart works in QuantiteX2, so it is
    // converted back here.
    const std::optional<QuantiteX2> avant =
        m_dernierAjout->quantiteAvant
            ? std::optional<QuantiteX2>(QuantiteX2::depuisStockHistorique(*m_dernierAjout->quantiteAvant))
            : std::nullopt;
    // After a refusal the remembered addition is kept, so the undo stays offered.
    if (!m_panier.remettre(m_dernierAjout->produitId, avant).accepte()) {
        return;
    }
    // There is one level of undo. The record is cleared before majPanier so that the header turns
    // its button off in the same refresh.
    m_dernierAjout.reset();
    majPanier();
}

// ---- Scanning ----

void AjouterVentePage::ajouterProduitDepuisCode(const QString& code, SourceScanProduit source) {
    if (m_enregistrement || estTerminee()) {
        return;
    }
    // The reader, the codes typed in the product panel and the single scan all arrive here. The
    // session prepares the lookup from the code and its source, and the outcome comes back in
    // traiterResultatScan.
    lancerScanEnTache(this, *m_session, m_session->preparer(code, source),
                      [this](const ResultatScanProduit& resultat) { traiterResultatScan(resultat); });
}

// Takes the outcomes in order: repeat, unknown code, other failure, product found. The repeat goes
// first, so that reading a code twice in a row neither adds the product again nor asks the
// unknown-code question a second time.
void AjouterVentePage::traiterResultatScan(const ResultatScanProduit& resultat) {
    if (estTerminee()) {
        return;
    }
    if (resultat.estDoublon) {
        // The repeat was not counted: the cashier is told so, as on every scanning page.
        ScanProduitSnackBar::signalerDoublonIgnore(this, m_services.catalogue.feedbackScan());
        return;
    }
    if (resultat.statut == StatutScanProduit::inconnu) {
        traiterCodeInconnu(resultat.code);
        return;
    }
    // A "found" status without a product is handled as a failure as well, because the product is
    // dereferenced just below.
    if (resultat.statut != StatutScanProduit::trouve || !resultat.produit) {
        ScanProduitSnackBar::afficherSnackBar(this, m_services.catalogue.feedbackScan(), resultat.message,
                                              resultat.statut);
        return;
    }
    const Produit& produit = *resultat.produit;
    const qint64 id = produit.id.value_or(0);
    // Read before the addition, since the old quantity is gone afterwards. An empty value records
    // that the product had no line, which is what the undo then restores.
    const std::optional<QuantiteX2> avant = m_panier.quantite(id);
    if (ajouterProduit(produit)) {
        m_dernierAjout =
            DernierAjoutVente{id, avant ? std::optional<double>(avant->enUnites()) : std::nullopt};
        // ajouterProduit has already refreshed the cart, but before m_dernierAjout was set. This
        // second refresh is the one that enables the undo button.
        majPanier();
        ScanProduitSnackBar::afficherSnackBar(
            this, m_services.catalogue.feedbackScan(),
            selon("%1 ajouté — quantité : %2.", "%1 added — quantity: %2.")
                .arg(produit.nom,
                     Panier::texteStock(m_panier.quantite(id).value_or(QuantiteX2()).enUnites())),
            StatutScanProduit::trouve);
    }
}

// Asks the cashier what to do with a code no product has. Creating a product is offered only to a
// user with that right, and each answer leads back to the session, the search or the cart.
void AjouterVentePage::traiterCodeInconnu(const QString& code) {
    const bool peutCreer = m_services.securite.contexteSecurite().peut(PermissionsApplication::produitsCreer);
    QPointer<AjouterVentePage> moi(this);
    m_ouvertures.codeInconnu(
        this, peutCreer, code, [this, moi, code](std::optional<ActionCodeProduitInconnu> choix) {
            if (!moi || estTerminee()) {
                return;
            }
            // Closing the question and choosing to cancel are one answer: the cashier is told that
            // nothing matched.
            if (!choix || *choix == ActionCodeProduitInconnu::annuler) {
                message(selon("Aucun produit ne correspond à ce code.", "No product matches this code."),
                        MessageBar::Kind::Error);
                return;
            }
            switch (*choix) {
            case ActionCodeProduitInconnu::ressayer:
                // Clears the session's guard against repeats, so that the same code read again at
                // once is looked up and not dismissed as a duplicate.
                m_session->reinitialiserAntiRebond();
                break;
            case ActionCodeProduitInconnu::rechercherProduit:
                // The field's change runs the search.
                m_produitsPanel->setTexteRecherche(code);
                rechercherProduit(code);
                break;
            case ActionCodeProduitInconnu::creerProduit:
                m_ouvertures.creerProduit(this, code, [this, moi](std::optional<Produit> produit) {
                    if (!moi || estTerminee()) {
                        return;
                    }
                    // The list is reloaded whatever the creation page answered, so that it also
                    // shows a product the answer did not carry.
                    chargerProduits();
                    // Only an active product goes into the cart. The guard is cleared with it,
                    // because the code has just been read and the cashier may well scan the item
                    // again straight away.
                    if (produit && produit->actif) {
                        m_session->reinitialiserAntiRebond();
                        ajouterProduit(*produit);
                    }
                });
                break;
            // Already answered above; the case keeps the switch complete over the possible
            // actions.
            case ActionCodeProduitInconnu::annuler:
                break;
            }
        });
}

void AjouterVentePage::scannerCode() {
    if (m_enregistrement || estTerminee()) {
        return;
    }
    QPointer<AjouterVentePage> moi(this);
    m_ouvertures.scannerCode(this, [this, moi](std::optional<ScanCodeProduitResultat> lecture) {
        // Without a reading nothing happens. A reading goes through the same entry as the reader's
        // codes, which tests again whether the page is busy.
        if (moi && !estTerminee() && lecture) {
            ajouterProduitDepuisCode(lecture->code, lecture->source);
        }
    });
}

// Opens scanning of several products in a row. The opening hands over a reponse function with each
// reading, and the page uses it to say whether that reading counted.
void AjouterVentePage::scannerContinu() {
    if (m_enregistrement || estTerminee()) {
        return;
    }
    QPointer<AjouterVentePage> moi(this);
    m_ouvertures.scannerContinu(
        this, [this, moi](const ScanCodeProduitResultat& lecture, std::function<void(bool)> reponse) {
            if (!moi || estTerminee() || m_enregistrement) {
                // The reading still gets an answer when the page can no longer take it, so the
                // scanning side is not left waiting.
                reponse(false);
                return;
            }
            // Does not go through ajouterProduitDepuisCode, which could not report the outcome.
            // The reply is sent after traiterResultatScan, so the cart is already up to date when
            // the scanning page hears it.
            lancerScanEnTache(this, *m_session, m_session->preparer(lecture.code, lecture.source),
                              [this, reponse](const ResultatScanProduit& resultat) {
                                  traiterResultatScan(resultat);
                                  reponse(scanCompteCommeLu(resultat));
                              });
        });
}

// ---- Products and customers ----

QList<Produit> AjouterVentePage::produitsAffiches() const {
    return m_produitsPanel->produitsAffiches();
}

void AjouterVentePage::rechercherProduit(const QString& texte) {
    // The panel's model holds the lower-case keys of the loaded products and filters them.
    m_produitsPanel->filtrer(texte);
}

void AjouterVentePage::chargerProduits() {
    // The catalogue is read on the worker: with a large catalogue the window keeps drawing and
    // the panel shows its indicator until the products arrive.
    ProduitService& produits = m_services.catalogue.produits();
    // Their search keys are folded there too, so that taking them in costs the window no pass.
    m_lectureProduits.lancer<ProduitsCaisseModele::Catalogue>(
        this, [&produits] { return ProduitsCaisseModele::preparer(produits.recupererProduits()); },
        [this](const ProduitsCaisseModele::Catalogue& lus) {
            if (estTerminee()) {
                return;
            }
            // Kept by the page to tell a failed first load from a failed reload in the error
            // branch.
            m_tousProduits = lus.produits;
            m_chargementProduits = false;
            // A reload shows every product again; the field follows without searching again.
            {
                // With its signals blocked, clearing the field does not start a search over the
                // old products just before setProduits replaces them.
                const QSignalBlocker bloque(m_produitsPanel->recherche());
                m_produitsPanel->setTexteRecherche(QString());
            }
            m_produitsPanel->setProduits(lus);
            m_produitsPanel->setEtat(m_chargementProduits, m_enregistrement);
        },
        [this](std::exception_ptr erreur) {
            if (estTerminee()) {
                return;
            }
            // The panel keeps its indicator; the cashier is told why nothing comes.
            m_chargementProduits = m_tousProduits.isEmpty();
            message(selon("Impossible de charger les produits.", "Unable to load the products.") +
                        QLatin1Char(' ') + BackgroundTask::message(erreur),
                    MessageBar::Kind::Error);
            // After a failed first load the list is empty and the indicator stays. After a failed
            // reload the products loaded before remain usable, so the indicator goes away.
            m_produitsPanel->setEtat(m_chargementProduits, m_enregistrement);
        });
}

// fin, when given, receives the customers after the selector has been rebuilt, so it may select
// one of them at once. It is not called when the load fails.
void AjouterVentePage::chargerClients(std::function<void(const QList<Client>&)> fin) {
    BackgroundTask::lancer<QList<Client>>(
        this, [&clients = m_services.clients.clients()] { return clients.recupererClients(); },
        [this, fin](const QList<Client>& clients) {
            if (estTerminee()) {
                return;
            }
            m_clients = clients;
            m_chargementClients = false;
            bool present = false;
            for (const Client& c : std::as_const(m_clients)) {
                present = present || (m_clientId && c.id == m_clientId);
            }
            // A chosen customer missing from the new list is dropped, so that the sale is not
            // checked against an id the selector can no longer show.
            if (!present) {
                m_clientId.reset();
            }
            majOptionsClients();
            majVue();
            if (fin) {
                fin(m_clients);
            }
        },
        [this](std::exception_ptr erreur) {
            if (estTerminee()) {
                return;
            }
            // Cleared on failure too: the selector opens again with the customers known so far,
            // and a sale without a customer remains possible.
            m_chargementClients = false;
            message(selon("Impossible de charger les clients.", "Unable to load the customers.") +
                        QLatin1Char(' ') + BackgroundTask::message(erreur),
                    MessageBar::Kind::Error);
            majOptionsClients();
            majVue();
        });
}

// Refused during validation because m_clientId is read at several steps, from verifierVente to
// referencePour, and these must agree on the customer.
void AjouterVentePage::selectionnerClient(std::optional<qint64> clientId) {
    if (m_enregistrement) {
        return;
    }
    m_clientId = clientId;
    m_selecteurClient->setValeur(QVariant(qlonglong(clientId.value_or(0))));
}

// Refused during validation for the same reason: the method decides the register check, the QR
// payment and the payment row, and a change halfway would mix two paths.
void AjouterVentePage::choisirModePaiement(const QString& code) {
    if (m_enregistrement) {
        return;
    }
    m_modePaiement = code;
    m_selecteurPaiement->setValeur(code);
}

void AjouterVentePage::ajouterNouveauClient() {
    if (m_enregistrement || estTerminee() || !m_ouvertures.nouveauClient) {
        return;
    }
    // The customer page reports only that something was saved, not whom. The ids known before are
    // compared with the reloaded list: with 1 and 2 before and 1, 2 and 3 after, customer 3 is
    // selected. If several are new, the last in the list is taken.
    QSet<qint64> connus;
    for (const Client& c : std::as_const(m_clients)) {
        connus.insert(c.id.value_or(0));
    }
    QPointer<AjouterVentePage> moi(this);
    m_ouvertures.nouveauClient(this, [this, moi, connus](bool enregistre) {
        if (!moi || estTerminee() || !enregistre) {
            return;
        }
        chargerClients([this, connus](const QList<Client>& clients) {
            std::optional<qint64> nouveau;
            for (const Client& c : clients) {
                if (!connus.contains(c.id.value_or(0))) {
                    nouveau = c.id;
                }
            }
            // Validation may have started while the customers were loading, and the sale then
            // keeps the customer it started with.
            if (nouveau && !m_enregistrement) {
                selectionnerClient(nouveau);
            }
        });
    });
}

QStringList AjouterVentePage::modesProposes() {
    return ModesPaiement::tous();
}

// An unset method is not mobile money. A true answer therefore also means that mode holds a value,
// which ouvrirPaiementQr and apresEnregistrement rely on when they dereference it.
bool AjouterVentePage::estMobileMoney(const std::optional<QString>& mode) {
    return mode && (*mode == ModesPaiement::mtnMobileMoney || *mode == ModesPaiement::orangeMoney);
}

QString AjouterVentePage::libelleModePaiement(const QString& code) {
    return ModesPaiement::libellePage(code, langue() != QLatin1String("en"));
}

// ---- Leaving ----

void AjouterVentePage::annulerVente() {
    // m_abandon is set when the question opens, so pressing again does not put a second one on top
    // of it.
    if (m_enregistrement || estTerminee() || m_abandon) {
        return;
    }
    // An empty cart has nothing to lose, so the page closes without asking.
    if (m_panier.estVide()) {
        fermer(false);
        return;
    }
    auto* dialogue = new ChoiceDialog(
        selon("Annuler cette vente ?", "Cancel this sale?"),
        selon("Le panier a été abandonné sans enregistrement.", "The cart will be discarded without saving."),
        this);
    dialogue->setObjectName(QStringLiteral("caisse-pro-abandon"));
    dialogue->ajouterChoix(QStringLiteral("caisse-pro-continuer"), selon("Continuer", "Continue"),
                           ZelvanButton::Genre::Contour, std::nullopt, choixContinuer);
    dialogue->ajouterChoix(QStringLiteral("caisse-pro-abandonner"), selon("Annuler la vente", "Cancel sale"),
                           ZelvanButton::Genre::Plein, std::nullopt, choixAbandonner);
    m_abandon = dialogue;
    QPointer<AjouterVentePage> moi(this);
    dialogue->ouvrir([this, moi](std::optional<int> choix) {
        // An empty optional is not equal to choixAbandonner, so closing the question without an
        // answer keeps the sale. The busy test is repeated because validation could have begun
        // since the question was opened.
        if (moi && !estTerminee() && choix == choixAbandonner && !m_enregistrement) {
            fermer(false);
        }
    });
}

void AjouterVentePage::retour() {
    if (m_enregistrement || estTerminee()) {
        return;
    }
    if (m_panier.estVide()) {
        fermer(false);
        return;
    }
    // With products in the cart, going back asks the same question as cancelling the sale.
    annulerVente();
}

// The single way out of the page. The result true tells the opener that a sale was stored, and an
// empty value that none was; the steps after a recording pass true even when they fail.
void AjouterVentePage::fermer(bool venteEnregistree) {
    if (estTerminee()) {
        return;
    }
    // Later codes from a reader are refused by the ended session.
    m_session->dispose();
    m_lecteur->setActif(false);
    terminer(venteEnregistree ? QVariant(true) : QVariant());
}

// ---- Validation ----

void AjouterVentePage::confirmerEtValider() {
    if (m_panier.estVide()) {
        message(selon("Le panier est vide", "The cart is empty"), MessageBar::Kind::Error);
        return;
    }
    if (m_enregistrement || estTerminee()) {
        return;
    }
    // From the first check to the recording the page is busy: a second press finds it so.
    m_enregistrement = true;
    majVue();
    // Only a cash payment needs an open register. The rest of the validation then waits for that
    // reading and continues in its callback, while another method, or none chosen, goes straight
    // to the checks.
    if (m_modePaiement && ModesPaiement::estEspeces(*m_modePaiement)) {
        BackgroundTask::lancer<std::optional<Caisse>>(
            this, [&caisse = m_services.caisse.caisse()] { return caisse.recupererCaisseOuverte(); },
            [this](const std::optional<Caisse>& caisse) {
                if (estTerminee()) {
                    return;
                }
                if (!caisse) {
                    // A path that gives up has to clear the flag before majVue, which reads it;
                    // otherwise the button and selectors would stay disabled on a page where
                    // nothing is running.
                    m_enregistrement = false;
                    majVue();
                    refuserCaisse();
                    return;
                }
                verifierPuisConfirmer();
            },
            [this](std::exception_ptr erreur) {
                if (estTerminee()) {
                    return;
                }
                m_enregistrement = false;
                majVue();
                message(selon("Impossible de vérifier l’état de la caisse.",
                              "Unable to check the register status.") +
                            QLatin1Char(' ') + BackgroundTask::message(erreur),
                        MessageBar::Kind::Error);
            });
        return;
    }
    verifierPuisConfirmer();
}

// Offers to open the register from the message itself. Opening it does not resume the validation:
// the flag was cleared before, and the cashier validates again.
void AjouterVentePage::refuserCaisse() {
    QPointer<AjouterVentePage> moi(this);
    MessageBar::showWithAction(this,
                               selon("Une caisse ouverte est requise pour un paiement en espèces.",
                                     "An open register is required for cash."),
                               MessageBar::Kind::Error, selon("Ouvrir la caisse", "Open register"),
                               [this, moi] {
                                   if (moi && !estTerminee() && !m_enregistrement) {
                                       m_ouvertures.ouvrirCaisse(this);
                                   }
                               });
}

void AjouterVentePage::echecAvantEnregistrement(const std::exception& erreur) {
    // The line takes the stored price at once, so that the cashier sees what the sale would
    // now cost before validating again.
    if (const auto* prix = dynamic_cast<const PrixModifieException*>(&erreur)) {
        // The cart is corrected, not emptied. The next attempt then carries another price, so
        // memesLignes no longer matches and referencePour takes a new reference.
        m_panier.actualiserPrix(prix->produitId(), prix->nouveauPrix());
        majVue();
    }
    // A refusal with its own sentence is shown as it stands, and any other failure gets the fixed
    // text. Callers clear m_enregistrement beforehand, so the page is usable again when this
    // appears.
    message(messageRefus(erreur).value_or(messageEchecEnregistrement()), MessageBar::Kind::Error);
}

// Rethrows the stored exception to get back its real type, which the casts in messageRefus depend
// on. Something thrown that is not a std::exception gets the fixed text.
void AjouterVentePage::echecAvantEnregistrement(std::exception_ptr erreur) {
    try {
        std::rethrow_exception(std::move(erreur));
    } catch (const std::exception& e) {
        echecAvantEnregistrement(e);
    } catch (...) {
        message(messageEchecEnregistrement(), MessageBar::Kind::Error);
    }
}

void AjouterVentePage::verifierPuisConfirmer() {
    // This copy is handed on through confirmation, payment and recording, so that what was checked
    // is also what the cashier confirms and what is stored.
    const QList<LignePanier> lignes = m_panier.lignes();
    // Every check the recording makes runs before the confirmation, so that no payment is
    // collected for a sale that the recording would then refuse.
    BackgroundTask::lancer<QStringList>(
        this,
        [&ventes = m_services.ventes.ventes(), clientId = m_clientId, lignes, mode = m_modePaiement] {
            // A refusal arrives as an exception and skips the next line, so the expiry warnings
            // are read only for a sale that passed.
            ventes.verifierVente(clientId, lignes, mode);
            return ventes.recupererAvertissementsPeremptionProche(lignes);
        },
        [this, lignes](const QStringList& avertissements) {
            if (!estTerminee()) {
                demanderConfirmation(lignes, avertissements);
            }
        },
        [this](std::exception_ptr erreur) {
            if (estTerminee()) {
                return;
            }
            m_enregistrement = false;
            majVue();
            echecAvantEnregistrement(std::move(erreur));
        });
}

// Asks the cashier to confirm the lines just checked, with the expiry warnings if there are some.
// The answer either frees the page or leads on to the payment and the recording.
void AjouterVentePage::demanderConfirmation(const QList<LignePanier>& lignes,
                                            const QStringList& avertissements) {
    // Summed from the lines handed over rather than from the cart, so the amount belongs to the
    // list that will be recorded. It is rounded only where it is written.
    double montant = 0;
    for (const LignePanier& l : lignes) {
        montant += l.sousTotal();
    }
    auto* dialogue = new ChoiceDialog(
        selon("Confirmer la vente", "Confirm sale"),
        selon("Confirmer cette vente de %1 article(s) pour %2 ?", "Confirm this sale of %1 item(s) for %2?")
            .arg(lignes.size())
            .arg(DisplayFormats::montant(std::round(montant))),
        this);
    dialogue->setObjectName(QStringLiteral("caisse-pro-confirmation"));
    // The warnings inform and do not block: the same two buttons follow with or without them.
    if (!avertissements.isEmpty()) {
        auto* boite = new QFrame;
        boite->setObjectName(QStringLiteral("caisse-pro-peremption"));
        boite->setStyleSheet(StylesPages::caisseNoticePeremption(QStringLiteral("caisse-pro-peremption")));
        auto* colonne = new QVBoxLayout(boite);
        colonne->setContentsMargins(12, 10, 12, 10);
        auto* titre = new QHBoxLayout;
        auto* icone = new QLabel;
        icone->setPixmap(
            Glyphes::pixmap(Glyphes::Glyphe::Attention, QColor::fromRgb(ModuleTheme::warning), 20));
        titre->addWidget(icone);
        auto* entete = new QLabel(selon("Péremption proche", "Expiring soon"));
        entete->setObjectName(QStringLiteral("caisse-pro-peremption-titre"));
        entete->setTextFormat(Qt::PlainText);
        FormStyle::appliquerPolice(entete, 11, QFont::Bold);
        FormStyle::appliquerCouleurTexte(entete, QColor::fromRgb(ModuleTheme::warning));
        titre->addWidget(entete, 1);
        colonne->addLayout(titre);
        for (const QString& avertissement : avertissements) {
            auto* ligne = new QLabel(QStringLiteral("• ") + avertissement);
            ligne->setObjectName(QStringLiteral("caisse-pro-peremption-ligne"));
            // Shown exactly as written. With its default automatic format, QLabel could take angle
            // brackets inside the text for markup.
            ligne->setTextFormat(Qt::PlainText);
            ligne->setWordWrap(true);
            colonne->addWidget(ligne);
        }
        // Under the question, above the buttons.
        static_cast<QVBoxLayout*>(dialogue->layout())->insertWidget(2, boite);
    }
    dialogue->ajouterChoix(QStringLiteral("caisse-pro-retour"), selon("Retour", "Back"),
                           ZelvanButton::Genre::Contour, std::nullopt, choixRetour);
    ZelvanButton* confirmer =
        dialogue->ajouterChoix(QStringLiteral("caisse-pro-confirmer"), selon("Valider", "Validate"),
                               ZelvanButton::Genre::Plein, Glyphes::Glyphe::Valider, choixValider);
    // Enter validates: the cashier who pressed "Encaisser" by keyboard confirms the same way.
    confirmer->setDefault(true);
    confirmer->setFocus(Qt::OtherFocusReason);
    m_confirmation = dialogue;
    QPointer<AjouterVentePage> moi(this);
    dialogue->ouvrir([this, moi, lignes](std::optional<int> choix) {
        if (!moi || estTerminee()) {
            return;
        }
        // Going back, or closing the dialog without an answer, frees the page and leaves the cart
        // as it was.
        if (choix != choixValider) {
            m_enregistrement = false;
            majVue();
            return;
        }
        // Mobile money is collected before the sale is recorded, so it takes a longer path; the
        // other methods are recorded at once.
        if (estMobileMoney(m_modePaiement)) {
            payerParQrPuisEnregistrer(lignes);
            return;
        }
        enregistrer(lignes, referencePour(lignes));
    });
}

// Repeats the check of verifierPuisConfirmer without the expiry warnings, which the cashier has
// already seen, and opens the payment only when it passes.
void AjouterVentePage::payerParQrPuisEnregistrer(const QList<LignePanier>& lignes) {
    // The confirmation may have waited: the stock may have gone meanwhile, and no payment is
    // to be collected for a sale the recording would refuse.
    BackgroundTask::lancer(
        this,
        [&ventes = m_services.ventes.ventes(), clientId = m_clientId, lignes, mode = m_modePaiement] {
            ventes.verifierVente(clientId, lignes, mode);
        },
        [this, lignes] {
            if (!estTerminee()) {
                ouvrirPaiementQr(lignes);
            }
        },
        [this](std::exception_ptr erreur) {
            if (estTerminee()) {
                return;
            }
            m_enregistrement = false;
            majVue();
            echecAvantEnregistrement(std::move(erreur));
        });
}

// Opens the QR payment for the amount of the lines. The method is known to be set, because this
// path is reached through estMobileMoney and choisirModePaiement refuses changes meanwhile.
void AjouterVentePage::ouvrirPaiementQr(const QList<LignePanier>& lignes) {
    double montant = 0;
    for (const LignePanier& l : lignes) {
        montant += l.sousTotal();
    }
    QPointer<AjouterVentePage> moi(this);
    m_ouvertures.paiementQrMobile(this, *m_modePaiement, montant, referenceVenteEnCours,
                                  [this, moi, lignes](std::optional<bool> recu) {
                                      if (!moi || estTerminee()) {
                                          return;
                                      }
                                      // Both false and no answer mean that the payment was not
                                      // received: nothing is recorded and the cart remains.
                                      if (recu != true) {
                                          m_enregistrement = false;
                                          majVue();
                                          return;
                                      }
                                      // The last argument says that the money is already in, so a
                                      // failed recording also keeps the payment through
                                      // garderPaiementEnAttente.
                                      enregistrer(lignes, referencePour(lignes), true);
                                  });
}

void AjouterVentePage::garderPaiementEnAttente(const std::exception& erreurVente) {
    // The customer has paid but the sale is not stored: the payment is kept as pending, so
    // that it can be found and cancelled from the payment history, and the cart stays. The
    // failures' sentences go inside ours: their closing stops would double the ones after them.
    const auto sansPoint = [](QString texte) {
        // "Stock insuffisant." becomes "Stock insuffisant", and the surrounding sentence adds its
        // own stop. The loop also removes several stops in a row.
        while (texte.endsWith(QLatin1Char('.'))) {
            texte.chop(1);
        }
        return texte;
    };
    // Turned into text now, because the exception is only borrowed and will be gone when the
    // background task calls back.
    const QString texteVente = sansPoint(MessageErreurApplicationService::pourUtilisateur(erreurVente));
    PaiementElectronique paiement;
    // No stored sale exists to refer to, so the payment carries referenceVenteEnCours, as the QR
    // payment did. The time in microseconds tells apart payments that share it.
    paiement.reference = QStringLiteral("PAY-") + referenceVenteEnCours + QLatin1Char('-') +
                         QString::number(m_services.horloge.maintenantMicros());
    paiement.venteReference = referenceVenteEnCours;
    paiement.modePaiement = m_modePaiement.value_or(QString());
    paiement.montant = m_panier.total();
    paiement.statut = StatutsPaiement::enAttente;
    paiement.definirDateCreation(m_services.horloge.maintenantMicros());
    paiement.observation = QStringLiteral("paiement reçu, vente non enregistrée");
    BackgroundTask::lancer<PaiementElectronique>(
        this,
        [&service = m_services.paiements.paiements(), paiement] { return service.enregistrer(paiement); },
        [this, texteVente](const PaiementElectronique&) {
            if (estTerminee()) {
                return;
            }
            message(selon("Paiement reçu, vente non enregistrée : %1. Le paiement est gardé « en attente » "
                          "dans l’historique des paiements.",
                          "Payment received, sale not saved: %1. The payment is kept “pending” in the "
                          "payment history.")
                        .arg(texteVente),
                    MessageBar::Kind::Warning);
        },
        [this, texteVente, sansPoint](std::exception_ptr erreur) {
            if (estTerminee()) {
                return;
            }
            message(selon("Paiement reçu, vente non enregistrée : %1. Le paiement n’a pas pu être gardé "
                          "dans l’historique des paiements : %2.",
                          "Payment received, sale not saved: %1. The payment could not be kept in the "
                          "payment history: %2.")
                        .arg(texteVente, sansPoint(BackgroundTask::message(erreur))),
                    MessageBar::Kind::Warning);
        });
}

// Gives a repeated attempt the reference of the first one. If that attempt was stored after all,
// the recording answers with VenteDejaEnregistreeException and no second sale is made. Changing a
// quantity from 1 to 2, the customer or the payment method makes it another sale with a new
// reference.
QString AjouterVentePage::referencePour(const QList<LignePanier>& lignes) {
    if (!m_tentative || !memesLignes(m_tentative->lignes, lignes) || m_tentative->clientId != m_clientId ||
        m_tentative->modePaiement != m_modePaiement) {
        m_tentative = TentativeVente{m_services.ventes.ventes().nouvelleReference(), lignes, m_clientId,
                                     m_modePaiement};
    }
    return m_tentative->reference;
}

// Records the sale in the background and sorts the outcomes: stored, already stored by an earlier
// attempt, or failed. paiementRecu is passed as true only from the QR payment, after the customer
// has paid.
void AjouterVentePage::enregistrer(const QList<LignePanier>& lignes, const QString& reference,
                                   bool paiementRecu) {
    // Looked up before the task starts, so the worker receives copies of the id and the name and
    // does not read the page's customer list.
    const std::optional<Client> client = clientSelectionne();
    BackgroundTask::lancer<VenteGroupe>(
        this,
        [&ventes = m_services.ventes.ventes(), clientId = client ? client->id : std::nullopt,
         clientNom = client ? std::optional<QString>(client->nom) : std::nullopt, lignes,
         mode = m_modePaiement, reference] {
            return ventes.enregistrerVenteAvecDetails(clientId, clientNom, lignes, mode, reference);
        },
        [this](const VenteGroupe& vente) {
            // From here on the sale is stored: a failure says so and never claims the stock is
            // unchanged.
            try {
                apresEnregistrement(vente);
            } catch (const std::exception& erreur) {
                echecApresEnregistrement(vente, erreur);
            }
        },
        [this, paiementRecu](std::exception_ptr erreur) {
            // Cleared for the outcomes that end here. The branch that still has to read the stored
            // sale sets it again.
            m_enregistrement = false;
            try {
                std::rethrow_exception(erreur);
            } catch (const VenteDejaEnregistreeException& deja) {
                // An earlier attempt of this cart went through: nothing more to record, but a
                // mobile-money sale still owes its payment history the "reussi" row of the
                // payment the customer made, which the stored sale's reading gives.
                if (estMobileMoney(m_modePaiement)) {
                    // Busy again while the stored sale is read: the cart could otherwise be
                    // changed just before apresEnregistrement empties it.
                    m_enregistrement = true;
                    BackgroundTask::lancer<std::optional<VenteGroupe>>(
                        this,
                        [&ventes = m_services.ventes.ventes(), reference = deja.reference()] {
                            return ventes.recupererVenteParReference(reference);
                        },
                        [this, message = deja.message()](const std::optional<VenteGroupe>& stockee) {
                            if (estTerminee())
                                return;
                            if (stockee) {
                                // The stored sale follows the normal path, which writes the
                                // payment row with that sale's own reference and total and then
                                // offers its document.
                                apresEnregistrement(*stockee);
                                return;
                            }
                            // The sale could not be found by its reference, so there is nothing to
                            // build a payment row from; the cashier still learns that it is
                            // recorded.
                            venteDejaEnregistree(message);
                        },
                        [this, message = deja.message()](std::exception_ptr) {
                            if (!estTerminee())
                                venteDejaEnregistree(message);
                        });
                    return;
                }
                venteDejaEnregistree(deja.message());
            } catch (const std::exception& echec) {
                // The cart was not emptied, so the refresh gives it back to the cashier for
                // another attempt.
                majVue();
                echecAvantEnregistrement(echec);
                // The customer has already paid, so the failed sale must also leave a trace in the
                // payment history.
                if (paiementRecu) {
                    garderPaiementEnAttente(echec);
                }
            } catch (...) {
                majVue();
                echecAvantEnregistrement(erreur);
            }
        });
}

// Ends a repeated attempt as a success. The page stays open with an empty cart, and dropping
// m_tentative matters here: an identical cart for the next customer must get its own reference.
void AjouterVentePage::venteDejaEnregistree(const QString& texte) {
    m_enregistrement = false;
    m_tentative.reset();
    m_panier.vider();
    m_dernierAjout.reset();
    majVue();
    message(texte, MessageBar::Kind::Success);
}

// Empties the cart and continues with the payment row or the document. m_enregistrement stays set
// on purpose of the flow: the page remains busy until one of the next steps clears it and closes
// the checkout.
void AjouterVentePage::apresEnregistrement(const VenteGroupe& vente) {
    const std::optional<QString> mode = m_modePaiement;
    m_tentative.reset();
    m_panier.vider();
    m_dernierAjout.reset();
    majVue();
    message(selon("Vente %1 enregistrée.", "Sale %1 saved.").arg(vente.reference), MessageBar::Kind::Success);
    if (!estMobileMoney(mode)) {
        suiteApresVente(vente);
        return;
    }
    // The payment the cashier confirmed, with the stored sale's reference and total.
    PaiementElectronique paiement;
    // The sale's reference followed by the time in microseconds: sale V1 at time 5 gives PAY-V1-5.
    paiement.reference = QStringLiteral("PAY-") + vente.reference + QLatin1Char('-') +
                         QString::number(m_services.horloge.maintenantMicros());
    paiement.venteReference = vente.reference;
    paiement.modePaiement = *mode;
    paiement.montant = vente.montantTotal;
    paiement.statut = StatutsPaiement::reussi;
    paiement.definirDateCreation(m_services.horloge.maintenantMicros());
    BackgroundTask::lancer<PaiementElectronique>(
        this,
        [&service = m_services.paiements.paiements(), paiement] { return service.enregistrer(paiement); },
        [this, vente](const PaiementElectronique&) {
            if (!estTerminee()) {
                suiteApresVente(vente);
            }
        },
        [this](std::exception_ptr erreur) {
            if (estTerminee()) {
                return;
            }
            // The sale is stored whatever happened to its payment row, so this is a warning, and
            // the page closes with true without going on to the document.
            message(selon("Vente enregistrée, mais l’historique des paiements n’a pas pu être mis à jour : ",
                          "Sale saved, but the payment history could not be updated: ") +
                        BackgroundTask::message(erreur),
                    MessageBar::Kind::Warning);
            m_enregistrement = false;
            fermer(true);
        });
}

void AjouterVentePage::suiteApresVente(const VenteGroupe& vente) {
    // Both sales-document switches on: the detail prints the ticket at once on the default
    // thermal printer; otherwise the cashier chooses what to do with the sale's document.
    QPointer<AjouterVentePage> moi(this);
    BackgroundTask::lancer<DocumentVenteSettings>(
        this, [&reglages = m_services.core.reglages()] { return reglages.chargerDocumentVente(); },
        [this, moi, vente](const DocumentVenteSettings& reglages) {
            if (!moi || estTerminee()) {
                return;
            }
            // With only one of the two settings on, the cashier is still asked.
            if (reglages.utiliserThermiqueParDefaut && reglages.impressionRapideApresVente) {
                ouvrirDetailApresVente(vente, ActionDocumentVente::imprimerThermique);
                return;
            }
            choisirActionApresVente(vente.reference, [this, moi, vente](const QString& action) {
                if (!moi || estTerminee()) {
                    return;
                }
                if (action == QLatin1String("voir")) {
                    ouvrirDetailApresVente(vente, std::nullopt);
                } else if (action == QLatin1String("imprimer")) {
                    ouvrirDetailApresVente(vente, ActionDocumentVente::imprimer);
                } else if (action == QLatin1String("partager")) {
                    ouvrirDetailApresVente(vente, ActionDocumentVente::partager);
                } else {
                    // Reached for "terminer", which also stands for a dialog closed without a
                    // choice, so the checkout closes in that case too.
                    m_enregistrement = false;
                    fermer(true);
                }
            });
        },
        [this, moi, vente](std::exception_ptr erreur) {
            if (!moi || estTerminee()) {
                return;
            }
            try {
                std::rethrow_exception(erreur);
            } catch (const std::exception& e) {
                // Unreadable settings do not undo the sale: the cashier is told which sale is
                // stored, and the page closes.
                echecApresEnregistrement(vente, e);
            }
        });
}

// Opens the sale's detail over the checkout, with an action for it to carry out or none to just
// show it. The checkout closes only when the detail reports its end, so its opener gets the result
// after that.
void AjouterVentePage::ouvrirDetailApresVente(const VenteGroupe& vente,
                                              std::optional<ActionDocumentVente> action) {
    QPointer<AjouterVentePage> moi(this);
    try {
        m_ouvertures.detailVente(this, vente, action, [this, moi] {
            if (moi && !estTerminee()) {
                m_enregistrement = false;
                fermer(true);
            }
        });
    } catch (const std::exception& erreur) {
        // If the detail cannot be opened, its closing callback may not come; this path closes the
        // checkout instead.
        echecApresEnregistrement(vente, erreur);
    }
}

// Common end for a step that fails once the sale is stored. It names the sale, so that the cashier
// does not enter it again, and closes with true.
void AjouterVentePage::echecApresEnregistrement(const VenteGroupe& vente, const std::exception& erreur) {
    if (estTerminee()) {
        return;
    }
    // The failure's own sentence, never the database's wording: the cashier reads it while
    // the sale stays recorded.
    message(selon("Vente %1 enregistrée, mais l’étape suivante a échoué : %2",
                  "Sale %1 saved, but the next step failed: %2")
                .arg(vente.reference, MessageErreurApplicationService::pourUtilisateur(erreur)),
            MessageBar::Kind::Warning);
    m_enregistrement = false;
    fermer(true);
}

// Asks what to do with the stored sale and turns the pressed button into the word that
// suiteApresVente compares.
void AjouterVentePage::choisirActionApresVente(const QString& reference,
                                               std::function<void(const QString&)> reponse) {
    auto* dialogue = new ChoiceDialog(
        selon("Vente enregistrée", "Sale saved"),
        selon("Vente enregistrée. Action suivante : %1", "Sale saved. Next action: %1").arg(reference), this);
    dialogue->setObjectName(QStringLiteral("caisse-pro-apres-vente"));
    auto* icone = new QLabel;
    icone->setObjectName(QStringLiteral("caisse-pro-apres-vente-icone"));
    icone->setPixmap(
        Glyphes::icone(Glyphes::Glyphe::ValiderCercle, QColor::fromRgb(ModuleTheme::success)).pixmap(48, 48));
    // Position 0 puts the icon above the dialog's own title and question.
    static_cast<QVBoxLayout*>(dialogue->layout())->insertWidget(0, icone, 0, Qt::AlignHCenter);
    dialogue->ajouterChoix(QStringLiteral("caisse-pro-voir-recu"), selon("Voir le reçu", "View receipt"),
                           ZelvanButton::Genre::Contour, Glyphes::Glyphe::Document, choixVoir);
    dialogue->ajouterChoix(QStringLiteral("caisse-pro-partager"), selon("Partager", "Share"),
                           ZelvanButton::Genre::Contour, Glyphes::Glyphe::FlecheSortieDiagonale,
                           choixPartager);
    dialogue->ajouterChoix(QStringLiteral("caisse-pro-imprimer"), selon("Imprimer", "Print"),
                           ZelvanButton::Genre::Contour, Glyphes::Glyphe::Imprimante, choixImprimer);
    auto* terminer =
        dialogue->ajouterChoix(QStringLiteral("caisse-pro-terminer"), selon("Terminer", "Finish"),
                               ZelvanButton::Genre::Plein, Glyphes::Glyphe::Valider, choixTerminer);
    terminer->setDefault(true);
    // The key focus starts on the button Enter answers with: a ring on the first one would
    // show a second answer as the current one.
    terminer->setFocus();
    m_apresVente = dialogue;
    dialogue->ouvrir([reponse = std::move(reponse)](std::optional<int> choix) {
        // An answer other than the three named ones, an empty one included, becomes "terminer", so
        // reponse is given a word it can act on and the page does not stay busy.
        reponse(choix == choixVoir       ? QStringLiteral("voir")
                : choix == choixPartager ? QStringLiteral("partager")
                : choix == choixImprimer ? QStringLiteral("imprimer")
                                         : QStringLiteral("terminer"));
    });
}

} // namespace zelvan
