#include "purchasing/ui/ajouter_achat_page.h"

#include "catalogue/impression_etiquette_depuis_flux_service.h"
#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/ui/barcode_keyboard_listener.h"
#include "catalogue/ui/scan_en_tache.h"
#include "catalogue/ui/scan_produit_snack_bar.h"
#include "core/commit_echoue_exception.h"
#include "core/horloge.h"
#include "core/message_erreur_application_service.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"
#include "payments/modes_paiement.h"
#include "purchasing/achat_exception.h"
#include "purchasing/achat_service.h"
#include "purchasing/fournisseur_service.h"
#include "purchasing/services_achats.h"
#include "purchasing/ui/affichage_achats.h"
#include "purchasing/ui/ajouter_fournisseur_page.h"
#include "purchasing/ui/choix_date_achat.h"
#include "purchasing/ui/produits_achat_modele.h"
#include "sales/ui/panier_quantity_field.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/form_style.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/page_services.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <cmath>

namespace zelvan {

namespace {

constexpr int choixRetour = 0;
constexpr int choixValider = 1;

// Deep orange, as the warning of a zero or negative margin asks.
const QColor kOrangeProfond(0xE6, 0x4A, 0x19);

// A price typed on the page, in the form the field shows it ("12 000", "2,5"); none unless
// a finite number of zero or more.
std::optional<double> lirePrix(const QString& texte) {
    const std::optional<double> valeur = DisplayFormats::lireNombre(texte);
    if (!valeur || !prixPanierAchatValide(*valeur)) {
        return std::nullopt;
    }
    return valeur;
}

QLabel* libelle(const QString& nom) {
    auto* l = new QLabel;
    l->setObjectName(nom);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

QToolButton* boutonTexte(const QString& nom, const QString& texte) {
    auto* b = new QToolButton;
    b->setObjectName(nom);
    b->setText(texte);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setFixedSize(36, 36);
    FormStyle::appliquerPolice(b, 14, QFont::Bold);
    return b;
}

QLabel* titreSection(const QString& nom) {
    auto* l = libelle(nom);
    l->setWordWrap(false);
    FormStyle::appliquerPolice(l, 10, QFont::Bold);
    FormStyle::appliquerCouleurTexte(l, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    return l;
}

} // namespace

// The widgets of one cart card, kept so that a typed price redraws its figures without
// rebuilding the field being typed in.
struct AjouterAchatPage::Carte {
    qint64 produitId = 0;
    Card* carte = nullptr;
    QLabel* nom = nullptr;
    QToolButton* moins = nullptr;
    PanierQuantityField* quantite = nullptr;
    QToolButton* plus = nullptr;
    QToolButton* supprimer = nullptr;
    QBoxLayout* prix = nullptr;
    TextField* prixAchat = nullptr;
    TextField* prixVente = nullptr;
    QLabel* marge = nullptr;
    QLabel* avertissement = nullptr;
    QLabel* sousTotal = nullptr;
    QLabel* titreLot = nullptr;
    TextField* lot = nullptr;
    ChampDate* fabrication = nullptr;
    ChampDate* peremption = nullptr;
};

AjouterAchatPage::AjouterAchatPage(PageServices& services, Ouvertures ouvertures, QWidget* parent)
    : Page(parent), m_services(services), m_ouvertures(std::move(ouvertures)) {
    setObjectName(QStringLiteral("ajouter-achat-page"));
    completerOuvertures();
    m_session = std::make_unique<SessionScanProduitController>(services.catalogue.codesProduits(),
                                                               services.catalogue.feedbackScan(), m_horloge);
    chargerReglagesScanEnTache(this, *m_session, services.catalogue.parametresScanner());
    construire();
    connectRetranslation();
    // Both loads start at once; neither waits for the other.
    load();
    chargerFournisseurs();
}

AjouterAchatPage::~AjouterAchatPage() {
    m_ferme = true;
    if (m_session) {
        m_session->dispose();
    }
}

void AjouterAchatPage::completerOuvertures() {
    FournisseurService& fournisseurs = m_services.achats.fournisseurs();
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
    if (!m_ouvertures.creerProduit) {
        m_ouvertures.creerProduit = [](QWidget*, const QString&,
                                       std::function<void(std::optional<NouveauProduitAchatResultat>)> r) {
            r(std::nullopt);
        };
    }
    if (!m_ouvertures.nouveauFournisseur) {
        m_ouvertures.nouveauFournisseur = [&fournisseurs](QWidget* depuis, std::function<void(bool)> fin) {
            auto* nav = Navigator::of(depuis);
            if (!nav) {
                fin(false);
                return;
            }
            nav->push(new AjouterFournisseurPage(fournisseurs),
                      [fin](const QVariant& r) { fin(r.toBool()); });
        };
    }
    if (!m_ouvertures.confirmer) {
        m_ouvertures.confirmer = [](QWidget* depuis, const QString& total,
                                    std::function<void(bool)> valider) {
            auto* dialogue = new ChoiceDialog(selon("Confirmer l’achat", "Confirm purchase"),
                                              QStringLiteral("Total : ") + total, depuis);
            dialogue->setObjectName(QStringLiteral("achat-confirmation"));
            dialogue->ajouterChoix(QStringLiteral("achat-confirmation-retour"), selon("Retour", "Back"),
                                   ZelvanButton::Genre::Contour, std::nullopt, choixRetour);
            auto* oui = dialogue->ajouterChoix(QStringLiteral("achat-confirmation-valider"),
                                               selon("Valider", "Validate"), ZelvanButton::Genre::Plein,
                                               Glyphes::Glyphe::Valider, choixValider);
            oui->setCouleurs(QColor::fromRgb(ModuleTheme::error));
            dialogue->ouvrir(
                [valider = std::move(valider)](std::optional<int> choix) { valider(choix == choixValider); });
        };
    }
    if (!m_ouvertures.choisirDate) {
        m_ouvertures.choisirDate = [](QWidget* depuis, const QString& titre, const QDate& initiale,
                                      std::function<void(std::optional<QDate>)> date) {
            ouvrirChoixDateAchat(depuis, titre, initiale, QDate(1900, 1, 1), QDate(2200, 1, 1),
                                 std::move(date));
        };
    }
}

// ---- Building ----

void AjouterAchatPage::construire() {
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBackHandler([this] {
        if (!m_enregistrement) {
            fermer(false);
        }
    });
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

    // The products: the search with its camera button, "Nouveau produit", the list.
    auto* produits = new QWidget;
    auto* colonneProduits = new QVBoxLayout(produits);
    colonneProduits->setContentsMargins(0, 0, 0, 0);
    colonneProduits->setSpacing(8);
    auto* ligneRecherche = new QHBoxLayout;
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("achat-recherche"));
    connect(m_recherche, &SearchField::texteModifie, this, [this](const QString& t) { filtre(t); });
    ligneRecherche->addWidget(m_recherche, 1);
    m_camera = new QToolButton;
    m_camera->setObjectName(QStringLiteral("achat-scanner"));
    m_camera->setIcon(Glyphes::icone(Glyphes::Glyphe::Scanner, QColor::fromRgb(ModuleTheme::primary)));
    m_camera->setIconSize(QSize(22, 22));
    m_camera->setAutoRaise(true);
    m_camera->setFocusPolicy(Qt::StrongFocus);
    connect(m_camera, &QToolButton::clicked, this, [this] { scan(); });
    ligneRecherche->addWidget(m_camera);
    colonneProduits->addLayout(ligneRecherche);
    m_nouveauProduit = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_nouveauProduit->setObjectName(QStringLiteral("achat-nouveau-produit"));
    m_nouveauProduit->setIcone(Glyphes::Glyphe::AjoutBoite);
    connect(m_nouveauProduit, &QPushButton::clicked, this, [this] { nouveauProduit(); });
    colonneProduits->addWidget(m_nouveauProduit, 0, Qt::AlignLeft);
    m_titreProduits = titreSection(QStringLiteral("achat-titre-produits"));
    colonneProduits->addWidget(m_titreProduits);
    m_liste = new ModelCardListView(900);
    m_liste->setObjectName(QStringLiteral("achat-produits"));
    m_modele = new ProduitsAchatModele(this);
    m_liste->setModele(m_modele);
    m_liste->afficherChargement();
    connect(m_liste, &ModelCardListView::actionDeclenchee, this, [this](int ligne, const QString& id) {
        if (id == ProduitsAchatModele::idAjouter() && ligne >= 0 && ligne < m_modele->rowCount()) {
            add(m_modele->produit(ligne));
        }
    });
    connect(m_liste, &ModelCardListView::reessayer, this, [this] {
        m_chargementProduits = true;
        m_liste->afficherChargement();
        load();
    });
    colonneProduits->addWidget(m_liste, 1);
    corps->addWidget(produits, 5);

    // The cart.
    auto* panier = new QWidget;
    auto* colonnePanier = new QVBoxLayout(panier);
    colonnePanier->setContentsMargins(0, 0, 0, 0);
    colonnePanier->setSpacing(8);
    m_titrePanier = titreSection(QStringLiteral("achat-titre-panier"));
    colonnePanier->addWidget(m_titrePanier);
    m_defilementPanier = new QScrollArea;
    m_defilementPanier->setObjectName(QStringLiteral("achat-panier"));
    m_defilementPanier->setWidgetResizable(true);
    m_defilementPanier->setFrameShape(QFrame::NoFrame);
    m_defilementPanier->setStyleSheet(StylesPages::defilementTransparent());
    auto* contenuPanier = new QWidget;
    m_cartes = new QVBoxLayout(contenuPanier);
    m_cartes->setContentsMargins(0, 0, 4, 0);
    m_cartes->setSpacing(10);
    m_panierVide = libelle(QStringLiteral("achat-panier-vide"));
    m_panierVide->setAlignment(Qt::AlignCenter);
    FormStyle::appliquerCouleurTexte(m_panierVide, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    m_cartes->addWidget(m_panierVide);
    m_cartes->addStretch(1);
    m_defilementPanier->setWidget(contenuPanier);
    // The cards stand on the page's own background.
    m_defilementPanier->viewport()->setAutoFillBackground(false);
    contenuPanier->setAutoFillBackground(false);
    colonnePanier->addWidget(m_defilementPanier, 1);
    corps->addWidget(panier, 5);

    // The bottom panel: supplier, payment, total and validation.
    auto* pied = new QWidget;
    pied->setObjectName(QStringLiteral("achat-pied"));
    pied->setAttribute(Qt::WA_StyledBackground);
    pied->setStyleSheet(StylesPages::bandeau(QStringLiteral("achat-pied"), QStringLiteral("top")));
    auto* lignesPied = new QVBoxLayout(pied);
    lignesPied->setContentsMargins(16, 10, 16, 12);
    lignesPied->setSpacing(8);
    auto* choix = new QHBoxLayout;
    choix->setSpacing(12);
    m_selecteurFournisseur = new SelectField;
    m_selecteurFournisseur->setObjectName(QStringLiteral("achat-fournisseur"));
    m_selecteurFournisseur->comboBox()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_selecteurFournisseur->comboBox()->setMinimumContentsLength(16);
    m_nouveauFournisseur = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_nouveauFournisseur->setObjectName(QStringLiteral("achat-nouveau-fournisseur"));
    m_nouveauFournisseur->setIcone(Glyphes::Glyphe::PersonneAjout);
    m_selecteurPaiement = new SelectField;
    m_selecteurPaiement->setObjectName(QStringLiteral("achat-paiement"));
    choix->addWidget(m_selecteurFournisseur, 3, Qt::AlignBottom);
    choix->addWidget(m_nouveauFournisseur, 0, Qt::AlignBottom);
    choix->addWidget(m_selecteurPaiement, 2, Qt::AlignBottom);
    lignesPied->addLayout(choix);
    auto* bas = new QHBoxLayout;
    m_total = libelle(QStringLiteral("achat-total"));
    m_total->setWordWrap(false);
    FormStyle::appliquerPolice(m_total, 14, QFont::Bold);
    FormStyle::appliquerCouleurTexte(m_total, QColor::fromRgb(ModuleTheme::primary));
    bas->addWidget(m_total, 1);
    m_valider = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_valider->setObjectName(QStringLiteral("achat-valider"));
    m_valider->setIcone(Glyphes::Glyphe::Valider);
    m_valider->setMinimumHeight(FormStyle::hauteurControle);
    m_valider->setMinimumWidth(200);
    bas->addWidget(m_valider);
    lignesPied->addLayout(bas);

    connect(m_selecteurFournisseur, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        const qint64 id = v.toLongLong();
        selectionnerFournisseur(id > 0 ? std::optional<qint64>(id) : std::nullopt);
    });
    connect(m_selecteurPaiement, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        choisirModePaiement(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });
    connect(m_nouveauFournisseur, &QPushButton::clicked, this, [this] { nouveauFournisseur(); });
    connect(m_valider, &QPushButton::clicked, this, [this] { save(); });

    m_cadre->setBody(m_corps);
    m_cadre->setBottomBar(pied);
    disposer();
}

void AjouterAchatPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    disposer();
}

void AjouterAchatPage::disposer() {
    auto* corps = static_cast<QBoxLayout*>(m_corps->layout());
    corps->setDirection(width() >= largeurCoteACote ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const bool prixEmpiles = width() < largeurPrixCoteACote;
    for (const auto& c : std::as_const(m_cartesLignes)) {
        c->prix->setDirection(prixEmpiles ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    }
}

void AjouterAchatPage::retranslate() {
    m_cadre->setTitle(selon("Nouvel achat", "New purchase"));
    m_actionScanContinu->setToolTip(QStringLiteral("Scan continu"));
    m_actionScanContinu->setAccessibleName(m_actionScanContinu->toolTip());
    m_actionAnnulerScan->setToolTip(selon("Annuler le dernier scan", "Undo last scan"));
    m_actionAnnulerScan->setAccessibleName(m_actionAnnulerScan->toolTip());
    m_actionFermer->setToolTip(selon("Fermer", "Close"));
    m_actionFermer->setAccessibleName(m_actionFermer->toolTip());
    m_recherche->setIndication(QStringLiteral("Nom, code-barres ou QR Code"));
    m_camera->setToolTip(selon("Scanner un code", "Scan a code"));
    m_camera->setAccessibleName(m_camera->toolTip());
    m_nouveauProduit->setText(selon("Nouveau produit", "New product"));
    m_nouveauProduit->setAccessibleName(m_nouveauProduit->text());
    m_titreProduits->setText(QStringLiteral("PRODUITS"));
    m_titrePanier->setText(QStringLiteral("PANIER"));
    m_panierVide->setText(selon("Ajoutez des produits au panier.", "Add products to the cart."));
    m_selecteurFournisseur->setLibelle(
        selon("Fournisseur enregistré (facultatif)", "Registered supplier (optional)"));
    m_nouveauFournisseur->setText(selon("Nouveau fournisseur", "New supplier"));
    m_nouveauFournisseur->setAccessibleName(m_nouveauFournisseur->text());
    m_selecteurPaiement->setLibelle(selon("Paiement", "Payment"));
    m_selecteurPaiement->comboBox()->setPlaceholderText(selon("Choisir…", "Choose…"));
    QList<QPair<QString, QVariant>> modes;
    for (const QString& code : ModesPaiement::tous()) {
        modes.append({ModesPaiement::libelle(code), code});
    }
    m_selecteurPaiement->setOptions(modes);
    m_selecteurPaiement->setValeur(m_modePaiement ? QVariant(*m_modePaiement) : QVariant());
    m_liste->update();
    majOptionsFournisseurs();
    reconstruirePanier();
    majEtat();
}

void AjouterAchatPage::majOptionsFournisseurs() {
    QList<QPair<QString, QVariant>> options{
        {selon("Sans fournisseur", "No supplier"), QVariant(qlonglong(0))}};
    for (const Fournisseur& f : std::as_const(m_fournisseurs)) {
        const QString telephone = f.telephone.value_or(QString()).trimmed();
        options.append(
            {telephone.isEmpty() ? f.nom : f.nom + QStringLiteral(" · ") + f.telephone.value_or(QString()),
             QVariant(qlonglong(f.id.value_or(0)))});
    }
    m_selecteurFournisseur->setOptions(options);
    m_selecteurFournisseur->setValeur(QVariant(qlonglong(m_fournisseurId.value_or(0))));
}

bool AjouterAchatPage::peutLireClavier() const {
    return !m_enregistrement && !m_ferme &&
           m_services.securite.contexteSecurite().peut(PermissionsApplication::codesProduitsUtiliserAchat);
}

void AjouterAchatPage::majEtat() {
    m_actionScanContinu->setEnabled(!m_enregistrement);
    m_actionAnnulerScan->setEnabled(m_dernierAjout.has_value() && !m_enregistrement);
    m_actionFermer->setEnabled(!m_enregistrement);
    m_nouveauProduit->setEnabled(!m_enregistrement);
    m_selecteurFournisseur->setEnabled(!m_enregistrement && !m_chargementFournisseurs);
    m_nouveauFournisseur->setEnabled(!m_enregistrement);
    for (const auto& c : std::as_const(m_cartesLignes)) {
        c->quantite->setModifiable(!m_enregistrement);
        for (ChampDate* date : {c->fabrication, c->peremption}) {
            if (date) {
                date->setEnabled(!m_enregistrement);
                date->boutonEffacer()->setEnabled(!m_enregistrement);
            }
        }
    }
    m_valider->setText(m_enregistrement ? selon("Validation…", "Validating…") : selon("Valider", "Validate"));
    m_valider->setAccessibleName(m_valider->text());
    m_valider->setOccupe(m_enregistrement);
    m_valider->setEnabled(!m_enregistrement);
    m_lecteur->setActif(peutLireClavier());
    majTotal();
}

void AjouterAchatPage::majTotal() {
    m_total->setText(QStringLiteral("TOTAL ") + AffichageAchats::fcfa(total()));
    m_panierVide->setVisible(m_panier.estVide());
}

void AjouterAchatPage::msg(const QString& texte, MessageBar::Kind couleur) {
    if (!m_ferme) {
        MessageBar::show(this, texte, couleur);
    }
}

QString AjouterAchatPage::texteDate(const std::optional<QDate>& date) {
    return date ? date->toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("Non renseignée");
}

QString AjouterAchatPage::texteMarge(const LignePanierAchat& ligne) {
    QString texte = Page::selon("Marge unitaire : ", "Unit margin: ") +
                    AffichageAchats::fcfa(ligne.prixVente - ligne.prixAchatUnitaire);
    if (const std::optional<double> pourcentage = ligne.pourcentageMarge()) {
        texte += QStringLiteral(" (") + DisplayFormats::pourcentage(*pourcentage) + QStringLiteral(")");
    }
    return texte;
}

// ---- Cart cards ----

void AjouterAchatPage::reconstruirePanier() {
    // Taken out of the page at once (a button of the card may be the one that asked), deleted
    // once the event loop comes back.
    for (const auto& c : std::as_const(m_cartesLignes)) {
        c->carte->hide();
        c->carte->setParent(nullptr);
        c->carte->deleteLater();
    }
    m_cartesLignes.clear();
    const bool prixEmpiles = width() < largeurPrixCoteACote;
    int position = 0;
    for (const LignePanierAchat& ligne : m_panier.lignes()) {
        const qint64 id = ligne.produit.id.value_or(0);
        auto c = std::make_shared<Carte>();
        c->produitId = id;
        c->carte = new Card;
        c->carte->setObjectName(QStringLiteral("achat-ligne-%1").arg(id));
        c->carte->setRayon(12);
        c->carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        auto* v = c->carte->contenu();
        v->setContentsMargins(12, 10, 12, 10);
        v->setSpacing(6);
        c->nom = libelle(QStringLiteral("achat-ligne-nom"));
        c->nom->setText(ligne.produit.nom);
        FormStyle::appliquerPolice(c->nom, 11, QFont::Bold);
        v->addWidget(c->nom);

        auto* quantites = new QHBoxLayout;
        quantites->setSpacing(6);
        c->moins = boutonTexte(QStringLiteral("achat-diminuer-%1").arg(id), QStringLiteral("−"));
        c->moins->setToolTip(selon("Diminuer", "Decrease"));
        c->moins->setAccessibleName(c->moins->toolTip());
        c->quantite = new PanierQuantityField(ligne.quantiteX2.enUnites(),
                                              [this, id](double q) { return definirQuantite(id, q); });
        c->quantite->setObjectName(QStringLiteral("achat-quantite-%1").arg(id));
        c->quantite->lineEdit()->setAccessibleName(selon("Quantité", "Quantity"));
        c->plus = boutonTexte(QStringLiteral("achat-augmenter-%1").arg(id), QStringLiteral("+"));
        c->plus->setToolTip(selon("Augmenter", "Increase"));
        c->plus->setAccessibleName(c->plus->toolTip());
        c->supprimer = new QToolButton;
        c->supprimer->setObjectName(QStringLiteral("achat-supprimer-%1").arg(id));
        c->supprimer->setIcon(
            Glyphes::icone(Glyphes::Glyphe::Corbeille, QColor::fromRgb(ModuleTheme::error)));
        c->supprimer->setIconSize(QSize(22, 22));
        c->supprimer->setAutoRaise(true);
        c->supprimer->setFocusPolicy(Qt::StrongFocus);
        c->supprimer->setToolTip(selon("Supprimer", "Delete"));
        c->supprimer->setAccessibleName(c->supprimer->toolTip());
        quantites->addWidget(c->moins);
        quantites->addWidget(c->quantite);
        quantites->addWidget(c->plus);
        quantites->addStretch(1);
        quantites->addWidget(c->supprimer);
        v->addLayout(quantites);
        connect(c->moins, &QToolButton::clicked, this, [this, id] { diminuer(id); });
        connect(c->plus, &QToolButton::clicked, this, [this, id] { augmenter(id); });
        connect(c->supprimer, &QToolButton::clicked, this, [this, id] { retirer(id); });

        c->prix = new QBoxLayout(prixEmpiles ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        c->prix->setSpacing(10);
        const auto champPrix = [&](const QString& nom, const QString& texteLibelle, double valeur) {
            auto* champ = new TextField;
            champ->setObjectName(nom);
            champ->setLibelle(texteLibelle);
            champ->setText(DisplayFormats::saisie(valeur));
            champ->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            champ->setAide(QStringLiteral("FCFA"));
            c->prix->addWidget(champ, 1);
            return champ;
        };
        c->prixAchat =
            champPrix(QStringLiteral("achat-prix-achat-%1").arg(id),
                      selon("Prix d’achat unitaire", "Unit purchase price"), ligne.prixAchatUnitaire);
        c->prixVente = champPrix(QStringLiteral("achat-prix-vente-%1").arg(id),
                                 selon("Prix de vente", "Sale price"), ligne.prixVente);
        v->addLayout(c->prix);
        connect(c->prixAchat, &TextField::texteModifie, this,
                [this, id](const QString& t) { saisirPrixAchat(id, t); });
        connect(c->prixVente, &TextField::texteModifie, this,
                [this, id](const QString& t) { saisirPrixVente(id, t); });

        c->marge = libelle(QStringLiteral("achat-marge-%1").arg(id));
        v->addWidget(c->marge);
        c->avertissement = libelle(QStringLiteral("achat-avertissement-marge-%1").arg(id));
        FormStyle::appliquerPolice(c->avertissement, 10, QFont::Bold);
        FormStyle::appliquerCouleurTexte(c->avertissement, kOrangeProfond);
        v->addWidget(c->avertissement);
        c->sousTotal = libelle(QStringLiteral("achat-sous-total-%1").arg(id));
        FormStyle::appliquerPolice(c->sousTotal, 10.5, QFont::DemiBold);
        v->addWidget(c->sousTotal);

        if (ligne.produit.suiviLots) {
            auto* filet = new QFrame;
            filet->setFrameShape(QFrame::HLine);
            filet->setStyleSheet(StylesPages::filet());
            v->addWidget(filet);
            c->titreLot = titreSection(QStringLiteral("achat-titre-lot-%1").arg(id));
            c->titreLot->setText(selon("Suivi du lot", "Batch tracking"));
            v->addWidget(c->titreLot);
            c->lot = new TextField;
            c->lot->setObjectName(QStringLiteral("lot-%1").arg(id));
            c->lot->setLibelle(selon("Numéro de lot *", "Batch number *"));
            c->lot->setText(ligne.numeroLot);
            c->lot->lineEdit()->setInputMethodHints(Qt::ImhPreferUppercase);
            v->addWidget(c->lot);
            connect(c->lot, &TextField::texteModifie, this,
                    [this, id](const QString& t) { saisirLot(id, t); });
            auto* dates = new QHBoxLayout;
            dates->setSpacing(10);
            c->fabrication = new ChampDate(true);
            c->peremption = new ChampDate(true);
            c->fabrication->setObjectName(QStringLiteral("achat-fabrication-%1").arg(id));
            c->peremption->setObjectName(QStringLiteral("achat-peremption-%1").arg(id));
            c->fabrication->setLibelle(QStringLiteral("Fabrication"));
            c->peremption->setLibelle(QStringLiteral("Péremption"));
            dates->addWidget(c->fabrication, 1);
            dates->addWidget(c->peremption, 1);
            v->addLayout(dates);
            connect(c->fabrication, &ChampDate::choixDemande, this,
                    [this, id] { choisirDateLot(id, DateLot::fabrication); });
            connect(c->peremption, &ChampDate::choixDemande, this,
                    [this, id] { choisirDateLot(id, DateLot::peremption); });
            connect(c->fabrication, &ChampDate::effacementDemande, this,
                    [this, id] { effacerDateLot(id, DateLot::fabrication); });
            connect(c->peremption, &ChampDate::effacementDemande, this,
                    [this, id] { effacerDateLot(id, DateLot::peremption); });
        }
        m_cartes->insertWidget(position++, c->carte);
        m_cartesLignes.append(c);
        majCarte(id);
    }
    majEtat();
}

void AjouterAchatPage::majCarte(qint64 produitId) {
    const int index = indexDe(produitId);
    if (index < 0) {
        return;
    }
    const LignePanierAchat& ligne = m_panier.at(index);
    for (const auto& c : std::as_const(m_cartesLignes)) {
        if (c->produitId != produitId) {
            continue;
        }
        c->quantite->setValeur(ligne.quantiteX2.enUnites());
        c->marge->setText(texteMarge(ligne));
        c->avertissement->setText(selon("Attention : ce prix de vente génère une marge nulle ou négative.",
                                        "Warning: this sale price results in a zero or negative margin."));
        c->avertissement->setVisible(ligne.margeNonPositive());
        c->sousTotal->setText(QStringLiteral("Sous-total : ") + AffichageAchats::fcfa(ligne.sousTotal()));
        if (c->fabrication) {
            c->fabrication->setDate(ligne.dateFabricationLot);
            c->peremption->setDate(ligne.datePeremptionLot);
        }
    }
    majTotal();
}

// ---- Loads ----

const QList<Produit>& AjouterAchatPage::tousProduits() const {
    return m_modele->produits();
}

QList<Produit> AjouterAchatPage::produitsAffiches() const {
    return m_modele->produitsAffiches();
}

void AjouterAchatPage::load() {
    ProduitService& produits = m_services.catalogue.produits();
    BackgroundTask::lancer<QList<Produit>>(
        this, [&produits] { return produits.recupererProduits(); },
        [this](const QList<Produit>& lus) {
            if (m_ferme) {
                return;
            }
            m_chargementProduits = false;
            m_modele->setProduits(lus);
            m_modele->appliquerFiltres(m_recherche->text(), FiltreProduit::tous);
            m_echecProduits.clear();
            afficherListeProduits();
        },
        [this](std::exception_ptr erreur) {
            if (m_ferme) {
                return;
            }
            // A failed load leaves the list empty and says why, with the way to try again.
            m_chargementProduits = false;
            m_modele->setProduits({});
            m_modele->appliquerFiltres({}, FiltreProduit::tous);
            m_echecProduits = MessageErreurApplicationService::pourUtilisateur(erreur);
            afficherListeProduits();
        });
}

void AjouterAchatPage::chargerFournisseurs() {
    FournisseurService& fournisseurs = m_services.achats.fournisseurs();
    BackgroundTask::lancer<QList<Fournisseur>>(
        this, [&fournisseurs] { return fournisseurs.recupererFournisseurs(); },
        [this](const QList<Fournisseur>& lus) {
            if (m_ferme) {
                return;
            }
            m_fournisseurs = lus;
            m_chargementFournisseurs = false;
            bool present = false;
            for (const Fournisseur& f : std::as_const(m_fournisseurs)) {
                present = present || (m_fournisseurId && f.id == m_fournisseurId);
            }
            if (!present) {
                m_fournisseurId.reset();
            }
            majOptionsFournisseurs();
            majEtat();
        },
        [this](std::exception_ptr) {
            if (m_ferme) {
                return;
            }
            m_chargementFournisseurs = false;
            msg(QStringLiteral("Impossible de charger les fournisseurs."));
            majEtat();
        });
}

void AjouterAchatPage::filtre(const QString& texte) {
    m_modele->appliquerFiltres(texte, FiltreProduit::tous);
    if (!m_chargementProduits) {
        afficherListeProduits();
    }
}

void AjouterAchatPage::afficherListeProduits() {
    if (!m_echecProduits.isEmpty()) {
        m_liste->afficherErreur(selon("Impossible de charger les produits.", "Unable to load the products.") +
                                    QLatin1Char(' ') + m_echecProduits,
                                selon("Réessayer", "Retry"));
    } else if (m_modele->rowCount() > 0) {
        m_liste->afficherElements();
    } else if (m_modele->produits().isEmpty()) {
        m_liste->afficherVide(selon("Aucun produit pour l’instant : créez-en un avec « Nouveau produit ».",
                                    "No product yet: create one with “New product”."));
    } else {
        m_liste->afficherVide(selon("Aucun produit trouvé.", "No product found."));
    }
}

// ---- The cart ----

int AjouterAchatPage::indexDe(qint64 produitId) const {
    return m_panier.indexDe(produitId);
}

double AjouterAchatPage::total() const {
    return m_panier.sousTotal();
}

bool AjouterAchatPage::add(const Produit& produit) {
    const bool nouvelle = indexDe(produit.id.value_or(0)) < 0;
    const ResultatLignes r = m_panier.ajouterProduit(produit);
    if (!r.accepte()) {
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

void AjouterAchatPage::apresChangement(qint64 produitId, const ResultatLignes& resultat) {
    if (resultat.accepte())
        majCarte(produitId);
}

void AjouterAchatPage::augmenter(qint64 produitId) {
    apresChangement(produitId, m_panier.augmenter(indexDe(produitId)));
}

void AjouterAchatPage::diminuer(qint64 produitId) {
    apresChangement(produitId, m_panier.diminuer(indexDe(produitId)));
}

bool AjouterAchatPage::definirQuantite(qint64 produitId, double quantite) {
    if (m_enregistrement) {
        return false;
    }
    const ResultatLignes r = m_panier.definirQuantite(indexDe(produitId), quantite);
    apresChangement(produitId, r);
    return r.accepte();
}

void AjouterAchatPage::retirer(qint64 produitId) {
    if (m_panier.retirer(indexDe(produitId)).accepte()) {
        reconstruirePanier();
    }
}

void AjouterAchatPage::saisirPrixAchat(qint64 produitId, const QString& texte) {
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
    m_panier.definirLot(indexDe(produitId), texte);
}

void AjouterAchatPage::choisirDateLot(qint64 produitId, DateLot quelle) {
    const int index = indexDe(produitId);
    if (index < 0 || m_enregistrement) {
        return;
    }
    const LignePanierAchat& ligne = m_panier.at(index);
    const QDate aujourdhui = m_services.horloge.maintenant().date();
    const QDate initiale = quelle == DateLot::fabrication
                               ? ligne.dateFabricationLot.value_or(aujourdhui)
                               : ligne.datePeremptionLot.value_or(aujourdhui.addDays(30));
    const QString titre =
        quelle == DateLot::fabrication ? QStringLiteral("Fabrication") : QStringLiteral("Péremption");
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.choisirDate(
        this, titre, initiale, [this, moi, produitId, quelle](std::optional<QDate> date) {
            if (!moi || m_ferme || !date) {
                return;
            }
            apresChangement(produitId, m_panier.definirDateLot(indexDe(produitId), quelle, date));
        });
}

void AjouterAchatPage::effacerDateLot(qint64 produitId, DateLot quelle) {
    if (m_enregistrement) {
        return;
    }
    apresChangement(produitId, m_panier.definirDateLot(indexDe(produitId), quelle, std::nullopt));
}

// ---- Products and suppliers created from the page ----

void AjouterAchatPage::nouveauProduit(const QString& codeInitial) {
    if (m_enregistrement || m_ferme) {
        return;
    }
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.creerProduit(this, codeInitial, [this, moi](std::optional<NouveauProduitAchatResultat> r) {
        if (!moi || m_ferme || !r) {
            return;
        }
        load();
        LignePanierAchat ligne;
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
    if (m_enregistrement || m_ferme) {
        return;
    }
    QSet<qint64> connus;
    for (const Fournisseur& f : std::as_const(m_fournisseurs)) {
        connus.insert(f.id.value_or(0));
    }
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.nouveauFournisseur(this, [this, moi, connus](bool enregistre) {
        if (!moi || m_ferme || !enregistre) {
            return;
        }
        FournisseurService& fournisseurs = m_services.achats.fournisseurs();
        BackgroundTask::lancer<QList<Fournisseur>>(
            this, [&fournisseurs] { return fournisseurs.recupererFournisseurs(); },
            [this, connus](const QList<Fournisseur>& lus) {
                if (m_ferme) {
                    return;
                }
                m_fournisseurs = lus;
                m_chargementFournisseurs = false;
                std::optional<qint64> nouveau;
                for (const Fournisseur& f : lus) {
                    if (f.id && !connus.contains(*f.id)) {
                        nouveau = f.id;
                    }
                }
                bool present = false;
                for (const Fournisseur& f : lus) {
                    present = present || (m_fournisseurId && f.id == m_fournisseurId);
                }
                if (nouveau) {
                    m_fournisseurId = nouveau;
                } else if (!present) {
                    m_fournisseurId.reset();
                }
                majOptionsFournisseurs();
                majEtat();
            },
            [this](std::exception_ptr) {
                if (!m_ferme) {
                    msg(QStringLiteral("Impossible de charger les fournisseurs."));
                }
            });
    });
}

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
    if (m_enregistrement) {
        return;
    }
    m_fournisseurId = id;
    m_selecteurFournisseur->setValeur(QVariant(qlonglong(id.value_or(0))));
}

void AjouterAchatPage::choisirModePaiement(const std::optional<QString>& code) {
    m_modePaiement = code;
    m_selecteurPaiement->setValeur(code ? QVariant(*code) : QVariant());
}

// ---- Validation ----

void AjouterAchatPage::save() {
    if (m_panier.estVide()) {
        msg(AchatService::messagePanierVide());
        return;
    }
    if (m_enregistrement || m_ferme) {
        return;
    }
    for (const LignePanierAchat& l : m_panier.lignes()) {
        if (l.quantiteX2.valeurX2 <= 0 || !prixPanierAchatValide(l.prixAchatUnitaire) ||
            !prixPanierAchatValide(l.prixVente)) {
            msg(QStringLiteral("Vérifiez les quantités et les prix."));
            return;
        }
    }
    for (const LignePanierAchat& l : m_panier.lignes()) {
        if (!l.produit.suiviLots) {
            continue;
        }
        if (l.numeroLot.trimmed().isEmpty()) {
            msg(AchatService::messageNumeroLot(l.produit.nom));
            return;
        }
        if (l.dateFabricationLot && l.datePeremptionLot && *l.datePeremptionLot < *l.dateFabricationLot) {
            msg(QStringLiteral("La date de péremption de %1 doit être postérieure à sa fabrication.")
                    .arg(l.produit.nom));
            return;
        }
    }
    const std::optional<Fournisseur> fournisseur = fournisseurSelectionne();
    // The service refuses mixed payment, and credit without a supplier, before writing
    // anything; saying so before the confirmation spares the buyer a question whose answer
    // cannot go through.
    if (m_modePaiement) {
        const QString mode = ModesPaiement::normaliser(*m_modePaiement);
        if (mode == ModesPaiement::mixte) {
            msg(AchatService::messageCreditOuMixte());
            return;
        }
        if (mode == ModesPaiement::credit && !(fournisseur && fournisseur->id)) {
            msg(AchatService::messageFournisseurCredit());
            return;
        }
    }
    const QList<LignePanierAchat> lignes = m_panier.lignes();
    const std::optional<QString> mode = m_modePaiement;
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.confirmer(this, AffichageAchats::fcfa(total()),
                           [this, moi, fournisseur, lignes, mode](bool valider) {
                               if (!moi || m_ferme || !valider || m_enregistrement) {
                                   return;
                               }
                               enregistrer(fournisseur, lignes, mode);
                           });
}

void AjouterAchatPage::enregistrer(std::optional<Fournisseur> fournisseur, QList<LignePanierAchat> lignes,
                                   std::optional<QString> mode) {
    m_enregistrement = true;
    majEtat();
    AchatService& achats = m_services.achats.achats();
    const std::optional<qint64> id = fournisseur ? fournisseur->id : std::nullopt;
    const QString nom = fournisseur ? fournisseur->nom : QString();
    const QString reference =
        m_tentative.referencePour(id, mode, lignes, [&achats] { return achats.nouvelleReference(); });
    BackgroundTask::lancer<AchatGroupe>(
        this,
        [&achats, id, nom, lignes, mode, reference] {
            return achats.enregistrerAchatAvecDetails(id, nom, lignes, mode, reference);
        },
        [this](const AchatGroupe& achat) {
            if (m_ferme) {
                return;
            }
            m_tentative.oublier();
            msg(QStringLiteral("Achat enregistré."), MessageBar::Kind::Success);
            // The page closes once the label step is over: the purchase is stored, and its
            // cart must not be ready to be recorded a second time.
            m_panier.vider();
            m_dernierAjout.reset();
            m_enregistrement = false;
            etapeEtiquettes(achat);
        },
        [this](std::exception_ptr erreur) {
            if (m_ferme) {
                return;
            }
            m_enregistrement = false;
            majEtat();
            try {
                std::rethrow_exception(erreur);
            } catch (const AchatDejaEnregistreException& deja) {
                // An earlier attempt of this cart went through: it is stored, once.
                m_tentative.oublier();
                msg(deja.message(), MessageBar::Kind::Success);
                m_panier.vider();
                m_dernierAjout.reset();
                fermer(true);
            } catch (const AchatException& e) {
                msg(e.message());
            } catch (const DatabaseException& e) {
                // A full disk and a commit whose outcome is unknown have their own sentence:
                // the fixed one would claim that nothing was stored.
                if (disquePlein(e) || dynamic_cast<const IssueInconnueException*>(&e)) {
                    msg(MessageErreurApplicationService::pourUtilisateur(erreur));
                } else {
                    msg(selon("Échec : aucun changement n’a été enregistré.",
                              "Failed: no changes were saved."));
                }
            } catch (const ZelvanException&) {
                // A refusal of another service (the register has no open session, or less cash
                // than the purchase) says what to do: it follows the fixed sentence.
                msg(selon("Échec : aucun changement n’a été enregistré.", "Failed: no changes were saved.") +
                    QLatin1Char(' ') + MessageErreurApplicationService::pourUtilisateur(erreur));
            } catch (...) {
                msg(selon("Échec : aucun changement n’a été enregistré.", "Failed: no changes were saved."));
            }
        });
}

void AjouterAchatPage::etapeEtiquettes(const AchatGroupe& achat) {
    if (!m_ouvertures.etiquettes ||
        !m_services.securite.contexteSecurite().peut(PermissionsApplication::codesProduitsImprimer)) {
        fermer(true);
        return;
    }
    majEtat();
    constexpr int non = 0;
    constexpr int selectionner = 1;
    constexpr int toutImprimer = 2;
    auto* dialogue = new ChoiceDialog(selon("Achat validé", "Purchase validated"),
                                      selon("Souhaitez-vous imprimer les étiquettes des produits reçus ?",
                                            "Would you like to print labels for the received products?"),
                                      this);
    dialogue->setObjectName(QStringLiteral("achat-etiquettes-question"));
    dialogue->ajouterChoix(QStringLiteral("achat-etiquettes-non"), selon("Non", "No"),
                           ZelvanButton::Genre::Texte, std::nullopt, non);
    dialogue->ajouterChoix(QStringLiteral("achat-etiquettes-selectionner"), selon("Sélectionner", "Select"),
                           ZelvanButton::Genre::Contour, std::nullopt, selectionner);
    dialogue->ajouterChoix(QStringLiteral("achat-etiquettes-tout"), selon("Tout imprimer", "Print all"),
                           ZelvanButton::Genre::Plein, Glyphes::Glyphe::Imprimante, toutImprimer);
    QPointer<AjouterAchatPage> moi(this);
    dialogue->ouvrir([moi, achat](std::optional<int> choix) {
        if (!moi || moi->m_ferme)
            return;
        if (!choix || *choix == non || !achat.id) {
            moi->fermer(true);
            return;
        }
        DemandeEtiquettes demande;
        demande.titre = selon("Étiquettes de l’achat", "Purchase labels");
        demande.reference = achat.reference;
        const qint64 id = *achat.id;
        demande.preparer = [id](ImpressionEtiquetteDepuisFluxService& flux) {
            return flux.preparerDepuisAchat(id);
        };
        demande.suite = *choix == toutImprimer ? DemandeEtiquettes::Suite::toutImprimer
                                               : DemandeEtiquettes::Suite::selection;
        demande.arretSansAucunCode = true;
        moi->m_ouvertures.etiquettes(moi, demande, [moi] {
            if (moi)
                moi->fermer(true);
        });
    });
}

void AjouterAchatPage::fermer(bool enregistre) {
    if (m_ferme) {
        return;
    }
    m_ferme = true;
    m_session->dispose();
    m_lecteur->setActif(false);
    terminer(enregistre ? QVariant(true) : QVariant());
}

// ---- Scanning ----

void AjouterAchatPage::scanResult(const QString& code, SourceScanProduit source) {
    if (m_enregistrement || m_ferme) {
        return;
    }
    lancerScanEnTache(this, *m_session, m_session->preparer(code, source),
                      [this](const ResultatScanProduit& resultat) { traiterResultatScan(resultat); });
}

void AjouterAchatPage::traiterResultatScan(const ResultatScanProduit& resultat) {
    if (m_ferme) {
        return;
    }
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
    const std::optional<double> avant =
        index >= 0 ? std::optional<double>(m_panier.at(index).quantiteX2.enUnites()) : std::nullopt;
    if (!add(produit)) {
        return;
    }
    m_dernierAjout = DernierAjoutAchat{id, avant};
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
    const bool peutCreer = m_services.securite.contexteSecurite().peut(PermissionsApplication::produitsCreer);
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.codeInconnu(this, peutCreer, code,
                             [this, moi, code](std::optional<ActionCodeProduitInconnu> choix) {
                                 if (!moi || m_ferme || !choix) {
                                     return;
                                 }
                                 switch (*choix) {
                                 case ActionCodeProduitInconnu::creerProduit:
                                     nouveauProduit(code);
                                     break;
                                 case ActionCodeProduitInconnu::rechercherProduit:
                                     // The field's change runs the filter.
                                     m_recherche->setText(code);
                                     filtre(code);
                                     break;
                                 case ActionCodeProduitInconnu::ressayer:
                                     m_session->reinitialiserAntiRebond();
                                     break;
                                 case ActionCodeProduitInconnu::annuler:
                                     break;
                                 }
                             });
}

void AjouterAchatPage::scan() {
    if (m_ferme) {
        return;
    }
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.scannerCode(this, [this, moi](std::optional<ScanCodeProduitResultat> lecture) {
        if (moi && !m_ferme && lecture) {
            scanResult(lecture->code, lecture->source);
        }
    });
}

void AjouterAchatPage::scanContinu() {
    if (m_enregistrement || m_ferme) {
        return;
    }
    QPointer<AjouterAchatPage> moi(this);
    m_ouvertures.scannerContinu(
        this, [this, moi](const ScanCodeProduitResultat& lecture, std::function<void(bool)> reponse) {
            if (!moi || m_ferme || m_enregistrement) {
                reponse(false);
                return;
            }
            lancerScanEnTache(this, *m_session, m_session->preparer(lecture.code, lecture.source),
                              [this, reponse](const ResultatScanProduit& resultat) {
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
    if (!m_dernierAjout->quantiteAvant) {
        m_panier.retirer(index);
        m_dernierAjout.reset();
        reconstruirePanier();
        return;
    }
    const qint64 produitId = m_dernierAjout->produitId;
    const double avant = *m_dernierAjout->quantiteAvant;
    m_dernierAjout.reset();
    apresChangement(produitId, m_panier.definirQuantite(index, avant));
    majEtat();
}

} // namespace zelvan
