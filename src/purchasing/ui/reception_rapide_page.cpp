/*
 * Receives goods quickly: a code scanned by keyboard wedge or camera, or a product picked by hand,
 * leads to an entry dialog whose result becomes a line of the cart, and the whole cart is saved as
 * one purchase. Slow work runs as background tasks whose handlers do nothing once the page has
 * ended. The lines, the chosen supplier and the validation flag are the shared state; after
 * changing them, a method calls majVue, which redraws everything from them. While a validation
 * runs, the flag refuses every edit. A scan carries a completion callback through each step, so
 * that the next code waits for it.
 */
#include "purchasing/ui/reception_rapide_page.h"

#include "catalogue/gs1_parser_service.h"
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
#include "purchasing/achat_exception.h"
#include "purchasing/achat_service.h"
#include "purchasing/fournisseur_service.h"
#include "purchasing/services_achats.h"
#include "purchasing/ui/affichage_achats.h"
#include "purchasing/ui/saisie_reception_dialog.h"
#include "purchasing/ui/scanner_reception_sheet.h"
#include "purchasing/ui/selection_produit_reception_sheet.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "stock/lot_service.h"
#include "stock/services_stock.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/circular_progress.h"
#include "ui/forms/form_style.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/page_services.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvan {

namespace {

// The values the unknown-product dialog hands back. Cancel is not tested by name: whatever is
// neither search nor create, closing without a choice included, ends as no product.
constexpr int choixAnnuler = 0;
constexpr int choixRechercher = 1;
constexpr int choixCreer = 2;

// Plain text matters because product names and scanned codes go into these labels: with Qt's
// automatic detection, a name holding tags could be rendered as markup.
QLabel* texte(const QString& nom) {
    auto* l = new QLabel;
    l->setObjectName(nom);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// The button shows an icon alone, so its name serves both as the tooltip and as what a screen
// reader announces.
QToolButton* boutonIcone(const QString& nom, Glyphes::Glyphe glyphe, const QColor& couleur,
                         const QString& nomAccessible) {
    auto* b = new QToolButton;
    b->setObjectName(nom);
    b->setIcon(Glyphes::icone(glyphe, couleur));
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setToolTip(nomAccessible);
    b->setAccessibleName(nomAccessible);
    return b;
}

// Completion callbacks are optional, and calling an empty std::function throws; callbacks received
// as parameters are run through here.
void appeler(const std::function<void()>& fin) {
    if (fin) {
        fin();
    }
}

// One line's card: narrower than 520 pixels the subtotal goes under the text, in bold
// with its currency; wider, it stands at the right beside the buttons.
class CarteLigneReception : public Card {
public:
    // The card switches these two labels but does not place them: majCartes puts both in the
    // card's layout, which makes them its children.
    CarteLigneReception(QLabel* sousTotalDroite, QLabel* sousTotalBas)
        : m_droite(sousTotalDroite), m_bas(sousTotalBas) {}

    // isVisibleTo answers for the label within the card, so the result holds even while the page
    // itself is hidden, when isVisible would say false.
    bool large() const { return m_droite->isVisibleTo(this); }

protected:
    // Exactly one of the two labels is left showing after each resize: at 519 pixels the one under
    // the text, at 520 the one at the right.
    void resizeEvent(QResizeEvent* event) override {
        Card::resizeEvent(event);
        const bool large = event->size().width() >= ReceptionRapidePage::largeurCarteLarge;
        m_droite->setVisible(large);
        m_bas->setVisible(!large);
    }

private:
    QLabel* m_droite;
    QLabel* m_bas;
};

} // namespace

// The order of the body counts. The session must exist before its settings are loaded, the widgets
// before retranslate can write to them, and the loading comes last because its handlers refresh
// the whole view. Without a clock from the caller, the page uses its own system clock.
ReceptionRapidePage::ReceptionRapidePage(PageServices& services, Ouvertures ouvertures,
                                         const HorlogeMonotone* horloge, QWidget* parent)
    : Page(parent), m_services(services), m_ouvertures(std::move(ouvertures)),
      m_horloge(horloge ? *horloge : m_horlogeSysteme) {
    setObjectName(QStringLiteral("reception-rapide-page"));
    if (!m_ouvertures.creerProduit) {
        m_ouvertures.creerProduit = [](QWidget*, std::function<void(std::optional<Produit>)> produit) {
            produit(std::nullopt);
        };
    }
    m_session = std::make_unique<SessionScanProduitController>(services.catalogue.codesProduits(),
                                                               services.catalogue.feedbackScan(), m_horloge);
    chargerReglagesScanEnTache(this, *m_session, services.catalogue.parametresScanner());
    construire();
    connectRetranslation();
    chargerReferentiels();
}

// After a saved receipt the session has already been disposed of, so this is a second call:
// dispose has to accept being repeated.
ReceptionRapidePage::~ReceptionRapidePage() {
    if (m_session) {
        m_session->dispose();
    }
}

// ---- Building ----

void ReceptionRapidePage::construire() {
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The listener wraps the whole scaffold, so keys typed anywhere in the page can reach it. Its
    // codes come without a completion callback: the m_traitementCode flag alone holds back the
    // next one.
    m_lecteur = new BarcodeKeyboardListener(
        m_cadre, [this](const QString& code) { traiterCodeScanne(code, SourceScanProduit::hid); },
        peutLireClavier(), delaiEntreTouches);
    racine->addWidget(m_lecteur);

    auto* corps = new QWidget;
    auto* pile = new QVBoxLayout(corps);
    pile->setContentsMargins(0, 0, 0, 0);
    // The progress ring and the content share this layout, and majVue shows one or the other
    // according to m_chargement.
    m_chargementVue = new CircularProgress(44);
    m_chargementVue->setObjectName(QStringLiteral("reception-chargement"));
    pile->addWidget(m_chargementVue, 1, Qt::AlignCenter);

    auto* colonne = new CenteredScrollColumn(820);
    m_contenu = colonne;
    auto* v = colonne->colonne();
    v->setSpacing(12);
    auto* boutons = new QHBoxLayout;
    boutons->setSpacing(12);
    m_scanner = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_scanner->setObjectName(QStringLiteral("reception-scanner-ouvrir"));
    m_scanner->setIcone(Glyphes::Glyphe::Scanner);
    m_rechercher = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_rechercher->setObjectName(QStringLiteral("reception-rechercher"));
    m_rechercher->setIcone(Glyphes::Glyphe::Recherche);
    boutons->addWidget(m_scanner, 1);
    boutons->addWidget(m_rechercher, 1);
    v->addLayout(boutons);
    connect(m_scanner, &QPushButton::clicked, this, [this] { ouvrirScanner(); });
    connect(m_rechercher, &QPushButton::clicked, this, [this] {
        if (m_validation) {
            return;
        }
        // The product sheet answers later, when the page may be gone or ended, hence the guarded
        // pointer. A product found by hand carries no scan data and no index, so it is entered as
        // a new line.
        QPointer<ReceptionRapidePage> moi(this);
        selectionnerProduit([this, moi](std::optional<Produit> produit) {
            if (moi && !estTerminee() && produit) {
                saisirLigne(*produit, std::nullopt, std::nullopt);
            }
        });
    });

    m_continu = new SwitchRow;
    m_continu->setObjectName(QStringLiteral("reception-scan-continu"));
    connect(m_continu, &SwitchRow::bascule, this, [this](bool on) { setScanContinu(on); });
    v->addWidget(m_continu);

    auto* dernier = new Card;
    dernier->setObjectName(QStringLiteral("reception-dernier-scan"));
    dernier->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    dernier->contenu()->setContentsMargins(14, 10, 14, 10);
    m_titreDernierScan = texte(QStringLiteral("reception-dernier-scan-titre"));
    FormStyle::appliquerPolice(m_titreDernierScan, 10, QFont::Bold);
    m_texteDernierScan = texte(QStringLiteral("reception-dernier-scan-texte"));
    // Caps the text at two lines so that a long code cannot push the cart down: with a line
    // spacing of 15 pixels the limit is 15 × 2 + 4 = 34.
    m_texteDernierScan->setMaximumHeight(m_texteDernierScan->fontMetrics().lineSpacing() * 2 + 4);
    dernier->contenu()->addWidget(m_titreDernierScan);
    dernier->contenu()->addWidget(m_texteDernierScan);
    m_carteDernierScan = dernier;
    v->addWidget(dernier);

    m_selecteurFournisseur = new SelectField;
    m_selecteurFournisseur->setObjectName(QStringLiteral("reception-fournisseur"));
    // The option for no supplier has the value 0, and an empty variant also converts to 0; both
    // become an absent id here, so m_fournisseurId never holds 0 from this field.
    connect(m_selecteurFournisseur, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        const qint64 id = valeur.toLongLong();
        selectionnerFournisseur(id > 0 ? std::optional<qint64>(id) : std::nullopt);
    });
    v->addWidget(m_selecteurFournisseur);

    auto* entete = new QHBoxLayout;
    m_entete = texte(QStringLiteral("reception-entete"));
    m_entete->setWordWrap(false);
    FormStyle::appliquerPolice(m_entete, 10.5, QFont::Bold);
    FormStyle::appliquerCouleurTexte(m_entete, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    entete->addWidget(m_entete, 1);
    m_vider = new ZelvanButton(ZelvanButton::Genre::Texte);
    m_vider->setObjectName(QStringLiteral("reception-vider"));
    m_vider->setIcone(Glyphes::Glyphe::Balai);
    connect(m_vider, &QPushButton::clicked, this, [this] { vider(); });
    entete->addWidget(m_vider);
    v->addLayout(entete);
    m_vide = texte(QStringLiteral("reception-vide"));
    m_vide->setAlignment(Qt::AlignCenter);
    FormStyle::appliquerCouleurTexte(m_vide, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    v->addWidget(m_vide);
    m_cartes = new QVBoxLayout;
    m_cartes->setSpacing(10);
    v->addLayout(m_cartes);
    v->addStretch(1);
    pile->addWidget(colonne, 1);
    m_cadre->setBody(corps);

    auto* pied = new QWidget;
    pied->setObjectName(QStringLiteral("reception-pied"));
    pied->setAttribute(Qt::WA_StyledBackground);
    pied->setStyleSheet(StylesPages::bandeau(QStringLiteral("reception-pied"), QStringLiteral("top")));
    auto* ligne = new QHBoxLayout(pied);
    ligne->setContentsMargins(16, 10, 16, 12);
    auto* chiffres = new QVBoxLayout;
    chiffres->setSpacing(2);
    m_articles = texte(QStringLiteral("reception-articles"));
    m_totalTexte = texte(QStringLiteral("reception-total"));
    FormStyle::appliquerPolice(m_totalTexte, 14, QFont::Bold);
    FormStyle::appliquerCouleurTexte(m_totalTexte, QColor::fromRgb(ModuleTheme::primary));
    chiffres->addWidget(m_articles);
    chiffres->addWidget(m_totalTexte);
    ligne->addLayout(chiffres, 1);
    m_valider = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_valider->setObjectName(QStringLiteral("reception-valider"));
    m_valider->setIcone(Glyphes::Glyphe::Valider);
    m_valider->setMinimumHeight(FormStyle::hauteurControle);
    m_valider->setMinimumWidth(220);
    connect(m_valider, &QPushButton::clicked, this, [this] { validerReception(); });
    ligne->addWidget(m_valider);
    m_cadre->setBottomBar(pied);
}

// Fixed texts are set here. Those that mix words with data, such as the supplier options, the
// figures and the cards, are rebuilt by the last two calls, otherwise they would stay in the
// former language.
void ReceptionRapidePage::retranslate() {
    m_cadre->setTitle(selon("Réception rapide", "Quick receipt"));
    m_scanner->setText(selon("Scanner", "Scan"));
    m_scanner->setAccessibleName(m_scanner->text());
    m_rechercher->setText(selon("Rechercher", "Search"));
    m_rechercher->setAccessibleName(m_rechercher->text());
    m_continu->setTitre(selon("Mode Scan continu", "Continuous scan mode"));
    m_continu->setSousTitre(
        selon("Le scanner reprend après chaque ligne", "The scanner resumes after each line"));
    m_titreDernierScan->setText(selon("Dernier scan", "Last scan"));
    m_selecteurFournisseur->setLibelle(selon("Fournisseur (facultatif)", "Supplier (optional)"));
    // Nothing is chosen at first: the field reads as the choice it stands for.
    m_selecteurFournisseur->comboBox()->setPlaceholderText(selon("Sans fournisseur", "No supplier"));
    m_vider->setText(selon("Vider", "Empty"));
    m_vider->setAccessibleName(m_vider->text());
    m_vide->setText(
        selon("Scannez ou recherchez un produit pour commencer.", "Scan or search for a product to start."));
    majOptionsFournisseurs();
    majVue();
}

// None and one have their own wording, so the plural form starts at two: 3 gives "Cart (3 lines)",
// which majVue then puts in upper case.
QString ReceptionRapidePage::texteEntete(qsizetype lignes) {
    if (lignes == 0) {
        return selon("Panier (aucune ligne)", "Cart (no lines)");
    }
    if (lignes == 1) {
        return selon("Panier (1 ligne)", "Cart (1 line)");
    }
    return selon("Panier (%1 lignes)", "Cart (%1 lines)").arg(lignes);
}

QString ReceptionRapidePage::texteDate(const std::optional<QDate>& date) {
    return date ? date->toString(QStringLiteral("dd/MM/yyyy")) : selon("Non renseignée", "Not provided");
}

// Asked again at each majVue, so the wedge stops when a validation starts and resumes after one
// that failed. The user also needs the permission to use product codes in purchases.
bool ReceptionRapidePage::peutLireClavier() const {
    return !m_validation && !estTerminee() &&
           m_services.securite.contexteSecurite().peut(PermissionsApplication::codesProduitsUtiliserAchat);
}

// Replacing the options is followed by setting the value again from m_fournisseurId, which is the
// reference: the field is a view of it. With no id, an empty variant leaves the placeholder to be
// read.
void ReceptionRapidePage::majOptionsFournisseurs() {
    QList<QPair<QString, QVariant>> options{
        {selon("Sans fournisseur", "No supplier"), QVariant(qlonglong(0))}};
    for (const Fournisseur& f : std::as_const(m_fournisseurs)) {
        options.append({f.nom, QVariant(qlonglong(f.id.value_or(0)))});
    }
    m_selecteurFournisseur->setOptions(options);
    m_selecteurFournisseur->setValeur(m_fournisseurId ? QVariant(qlonglong(*m_fournisseurId)) : QVariant());
}

// The one place where the state reaches the widgets. It can be called at any time after construire
// and repeats without harm, but it rebuilds every card, so no widget of a card may be kept across
// a call.
void ReceptionRapidePage::majVue() {
    m_chargementVue->setVisible(m_chargement);
    m_contenu->setVisible(!m_chargement);
    const bool pret = !m_validation;
    m_scanner->setEnabled(pret);
    m_rechercher->setEnabled(pret);
    m_continu->setEnabled(pret);
    m_selecteurFournisseur->setEnabled(pret);
    m_vider->setEnabled(pret && !m_lignes.isEmpty());
    m_carteDernierScan->setVisible(m_dernierScan.has_value());
    m_texteDernierScan->setText(m_dernierScan.value_or(QString()));
    m_entete->setText(texteEntete(m_lignes.size()).toUpper());
    m_vide->setVisible(m_lignes.isEmpty());
    m_articles->setText(DisplayFormats::quantite(nombreArticles()) + selon(" article(s)", " item(s)"));
    m_totalTexte->setText(AffichageAchats::fcfa(total()));
    m_valider->setText(m_validation ? selon("Validation…", "Validating…")
                                    : selon("Valider réception", "Validate receipt"));
    m_valider->setAccessibleName(m_valider->text());
    m_valider->setOccupe(m_validation);
    m_valider->setEnabled(pret && !m_lignes.isEmpty());
    m_lecteur->setActif(peutLireClavier());
    majCartes();
}

void ReceptionRapidePage::majCartes() {
    // Taken out of the page at once (a button of the card may be the one that asked), deleted
    // once the event loop comes back.
    for (QWidget* w : std::as_const(m_widgetsCartes)) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    }
    m_widgetsCartes.clear();
    // The supplier belongs to the receipt, not to a line, so every card shows the same name and
    // choosing another one redraws them all.
    const std::optional<Fournisseur> fournisseur = fournisseurSelectionne();
    const QString nomFournisseur = fournisseur ? fournisseur->nom : selon("Non renseigné", "Not provided");
    for (int i = 0; i < m_lignes.size(); ++i) {
        const LignePanierAchat& l = m_lignes.at(i);
        auto* droite = texte(QStringLiteral("reception-ligne-sous-total"));
        droite->setWordWrap(false);
        FormStyle::appliquerPolice(droite, 11, QFont::Bold);
        // Rounding is for display alone. Two lines of 100.4 each show 100, while total() adds the
        // exact values and gives 200.8.
        const QString sousTotal = DisplayFormats::montant(std::round(l.sousTotal()), QString());
        droite->setText(sousTotal);
        auto* bas = texte(QStringLiteral("reception-ligne-sous-total-bas"));
        FormStyle::appliquerPolice(bas, 10.5, QFont::Bold);
        bas->setText(selon("Sous-total : ", "Subtotal: ") + sousTotal + QStringLiteral(" FCFA"));
        auto* carte = new CarteLigneReception(droite, bas);
        carte->setObjectName(QStringLiteral("reception-ligne-%1").arg(i));
        carte->setRayon(12);
        carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        auto* rangee = new QHBoxLayout;
        carte->contenu()->setContentsMargins(14, 10, 10, 10);
        carte->contenu()->addLayout(rangee);
        auto* textes = new QVBoxLayout;
        textes->setSpacing(2);
        auto* nom = texte(QStringLiteral("reception-ligne-nom"));
        nom->setText(l.produit.nom);
        FormStyle::appliquerPolice(nom, 11, QFont::Bold);
        textes->addWidget(nom);
        QStringList details{DisplayFormats::quantite(l.quantiteX2.enUnites()) + QStringLiteral(" × ") +
                            DisplayFormats::montant(std::round(l.prixAchatUnitaire))};
        // Batch and expiry appear just for products tracked by batch; validating the dialog leaves
        // both unset on the other lines.
        if (l.produit.suiviLots) {
            details << selon("Lot : ", "Batch: ") + l.numeroLot + selon(" · Péremption : ", " · Expiry: ") +
                           texteDate(l.datePeremptionLot);
        }
        details << selon("Fournisseur : ", "Supplier: ") + nomFournisseur;
        auto* detail = texte(QStringLiteral("reception-ligne-detail"));
        detail->setText(details.join(QLatin1Char('\n')));
        FormStyle::appliquerCouleurTexte(detail, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
        textes->addWidget(detail);
        textes->addWidget(bas);
        rangee->addLayout(textes, 1);
        rangee->addWidget(droite, 0, Qt::AlignVCenter);
        auto* modifier = boutonIcone(QStringLiteral("reception-ligne-modifier"), Glyphes::Glyphe::Crayon,
                                     QColor::fromRgb(ModuleTheme::primary), selon("Modifier", "Edit"));
        auto* supprimer = boutonIcone(QStringLiteral("reception-ligne-supprimer"), Glyphes::Glyphe::Corbeille,
                                      QColor::fromRgb(ModuleTheme::error), selon("Supprimer", "Delete"));
        modifier->setEnabled(!m_validation);
        supprimer->setEnabled(!m_validation);
        rangee->addWidget(modifier, 0, Qt::AlignVCenter);
        rangee->addWidget(supprimer, 0, Qt::AlignVCenter);
        // The handler needs its own copy: l refers to an element of m_lignes, which can be moved
        // or removed before the click.
        const Produit produit = l.produit;
        connect(modifier, &QToolButton::clicked, this, [this, i, produit] {
            // The index is checked again at the click, since it was taken when the card was drawn.
            if (!m_validation && i < m_lignes.size()) {
                saisirLigne(produit, i, std::nullopt);
            }
        });
        connect(supprimer, &QToolButton::clicked, this, [this, i] { supprimerLigne(i); });
        m_cartes->addWidget(carte);
        m_widgetsCartes.append(carte);
    }
}

// Says nothing once the page has ended, so a closing message has to be shown before terminer is
// called.
void ReceptionRapidePage::message(const QString& texte, MessageBar::Kind couleur) {
    if (!estTerminee()) {
        MessageBar::show(this, texte, couleur);
    }
}

// ---- Figures ----

double ReceptionRapidePage::nombreArticles() const {
    // Quantities are added as whole numbers of half units, which keeps the sum exact. Lines of 1.5
    // and 2 hold 3 and 4; the sum 7 is divided by 2.0 and gives 3.5, where an integer division
    // would give 3.
    qint64 demiUnites = 0;
    for (const LignePanierAchat& l : m_lignes) {
        demiUnites += l.quantiteX2.valeurX2;
    }
    return static_cast<double>(demiUnites) / 2.0;
}

// An empty cart gives 0. The sum is left unrounded for the caller to format.
double ReceptionRapidePage::total() const {
    double somme = 0;
    for (const LignePanierAchat& l : m_lignes) {
        somme += l.sousTotal();
    }
    return somme;
}

// Looks the id up in the list last loaded and returns a copy. If a reload no longer brings that
// supplier, the result is empty, and the cards, the dialog and the saved purchase all go without
// one.
std::optional<Fournisseur> ReceptionRapidePage::fournisseurSelectionne() const {
    for (const Fournisseur& f : m_fournisseurs) {
        // The first test is needed because two empty optionals compare equal: without it, having
        // chosen nobody would match a supplier that has no id.
        if (m_fournisseurId && f.id == m_fournisseurId) {
            return f;
        }
    }
    return std::nullopt;
}

// Redraws the view because each card carries the supplier's name.
void ReceptionRapidePage::selectionnerFournisseur(std::optional<qint64> id) {
    if (m_validation) {
        return;
    }
    m_fournisseurId = id;
    majVue();
}

// The camera sheet takes this setting when it is made, so ouvrirScanner hands over the value held
// at that moment.
void ReceptionRapidePage::setScanContinu(bool continu) {
    if (m_validation) {
        // The switch has already moved when the change is refused, so it is put back to the value
        // still in force.
        m_continu->setChecked(m_scanContinu);
        return;
    }
    m_scanContinu = continu;
    m_continu->setChecked(continu);
}

// ---- Loading ----

void ReceptionRapidePage::chargerReferentiels(std::function<void()> fin) {
    // The services are taken before the task starts, so that the work captures them and not the
    // page, whose state stays with the two handlers.
    ProduitService& produits = m_services.catalogue.produits();
    FournisseurService& fournisseurs = m_services.achats.fournisseurs();
    using Referentiels = std::pair<QList<Produit>, QList<Fournisseur>>;
    BackgroundTask::lancer<Referentiels>(
        this,
        [&produits, &fournisseurs] {
            return Referentiels{produits.recupererProduits(), fournisseurs.recupererFournisseurs()};
        },
        [this, fin](const Referentiels& lus) {
            if (estTerminee()) {
                return;
            }
            // Both lists are replaced before the options are rebuilt, since majOptionsFournisseurs
            // reads the new suppliers and restores the current choice among them.
            m_produits = lus.first;
            m_fournisseurs = lus.second;
            m_chargement = false;
            majOptionsFournisseurs();
            majVue();
            appeler(fin);
        },
        [this, fin](std::exception_ptr erreur) {
            if (estTerminee()) {
                return;
            }
            // A failure leaves the former lists in place and still shows the content. After a
            // creation, the callback then goes on to enter the new product even though the lists
            // could not be refreshed.
            m_chargement = false;
            majVue();
            message(selon("Impossible de charger les produits ou fournisseurs.",
                          "Unable to load products or suppliers.") +
                        QLatin1Char(' ') + BackgroundTask::message(erreur),
                    MessageBar::Kind::Error);
            appeler(fin);
        });
}

// ---- Scanning ----

void ReceptionRapidePage::ouvrirScanner() {
    // The third test keeps a second click from opening another sheet over the one already there.
    if (m_validation || estTerminee() || m_feuilleScanner) {
        return;
    }
    auto* feuille = new ScannerReceptionSheet(
        m_scanContinu,
        [this](const QString& texte, std::function<void()> fin) {
            traiterCodeScanne(texte, SourceScanProduit::camera, std::move(fin));
        },
        m_services.catalogue.cameras(), m_horloge, this);
    feuille->setAttribute(Qt::WA_DeleteOnClose);
    m_feuilleScanner = feuille;
    feuille->open();
}

// Both readers end here. The trimmed text is parsed as GS1, looked up as read, then, if unknown
// and holding a GTIN, looked up again in that number's other forms; conclureScan takes over with
// the outcome. The flag raised here stays up until the line is entered or given up, so a wedge
// code arriving behind an open dialog is dropped rather than queued.
void ReceptionRapidePage::traiterCodeScanne(const QString& texteLu, SourceScanProduit source,
                                            std::function<void()> fin) {
    const QString texte = texteLu.trimmed();
    // The wedge waits while a text is in hand; the camera sheet hands one at a time itself.
    if (texte.isEmpty() || m_validation || estTerminee() || m_traitementCode) {
        // A refused text still reports its end, otherwise the camera sheet would wait for a
        // callback that never comes.
        appeler(fin);
        return;
    }
    m_traitementCode = true;
    // The flag is lowered before the callback runs, because the callback may hand over the next
    // code at once and that code would be refused while the flag is up.
    const auto finir = [this, fin] {
        m_traitementCode = false;
        appeler(fin);
    };
    const Gs1ScanResult gs1 = Gs1ParserService::analyser(texte);
    // The last scan is shown before the lookup, so the text read is visible even when no product
    // answers to it.
    m_dernierScan = gs1.brut;
    majVue();
    lancerScanEnTache(
        this, *m_session, m_session->preparer(gs1.brut, source),
        [this, gs1, source, finir](const ResultatScanProduit& resultat) {
            if (estTerminee()) {
                return;
            }
            // Tested before the result is judged unknown: a repeat must neither start the GTIN
            // search nor open the unknown-product dialog.
            if (resultat.estDoublon) {
                // The repeat was not counted: the storekeeper is told so, as on every scanning page.
                ScanProduitSnackBar::signalerDoublonIgnore(this, m_services.catalogue.feedbackScan());
                finir();
                return;
            }
            if ((resultat.statut != StatutScanProduit::trouve || !resultat.produit) && gs1.gtin) {
                // A shop registers the number printed on the article: the GTIN's 13-, 12- and
                // 8-digit forms are tried after its 14 digits, with one signal for the whole step.
                lancerScanEnTache(this, *m_session,
                                  m_session->preparerFormes(Gs1ParserService::formesGtin(*gs1.gtin), source),
                                  [this, gs1, finir](const ResultatScanProduit& formes) {
                                      if (!estTerminee()) {
                                          conclureScan(formes, gs1, finir);
                                      }
                                  });
                return;
            }
            conclureScan(resultat, gs1, finir);
        });
}

// A product found goes straight to the entry; otherwise the user decides through
// resoudreProduitInconnu. Unless the page has ended, each way out leads to finir, either directly
// on a cancel or through saisirLigne, which lets the next scan in.
void ReceptionRapidePage::conclureScan(const ResultatScanProduit& resultat, const Gs1ScanResult& gs1,
                                       const std::function<void()>& finir) {
    // The scan is captured with the callback so that a product searched for or created by hand
    // reaches the entry dialog with the same scan data as one found by its code.
    const auto saisir = [this, gs1, finir](const Produit& produit) {
        saisirLigne(produit, std::nullopt, gs1, finir);
    };
    if (resultat.produit) {
        saisir(*resultat.produit);
        return;
    }
    QPointer<ReceptionRapidePage> moi(this);
    resoudreProduitInconnu(gs1.brut, [moi, saisir, finir](std::optional<Produit> produit) {
        if (!moi || moi->estTerminee()) {
            return;
        }
        if (!produit) {
            finir();
            return;
        }
        saisir(*produit);
    });
}

// Asks what to do with a code no product answers to. The callback receives the product picked or
// created, or nothing on a cancel; when the page has ended meanwhile it is not called.
void ReceptionRapidePage::resoudreProduitInconnu(const QString& brut,
                                                 std::function<void(std::optional<Produit>)> produit) {
    auto* dialogue = new ChoiceDialog(
        selon("Produit introuvable", "Product not found"),
        selon("Aucun produit ne correspond au code scanné.", "No product matches the scanned code.") +
            QStringLiteral("\n\n") + brut,
        this);
    dialogue->setObjectName(QStringLiteral("reception-produit-introuvable"));
    dialogue->ajouterChoix(QStringLiteral("reception-introuvable-annuler"), selon("Annuler", "Cancel"),
                           ZelvanButton::Genre::Texte, std::nullopt, choixAnnuler);
    dialogue->ajouterChoix(QStringLiteral("reception-introuvable-rechercher"), selon("Rechercher", "Search"),
                           ZelvanButton::Genre::Contour, Glyphes::Glyphe::Recherche, choixRechercher);
    // Without the permission to create products the third choice is not offered, so the dialog
    // leaves cancel and search.
    if (m_services.securite.contexteSecurite().peut(PermissionsApplication::produitsCreer)) {
        dialogue->ajouterChoix(QStringLiteral("reception-introuvable-creer"),
                               selon("Créer un produit", "Create product"), ZelvanButton::Genre::Plein,
                               Glyphes::Glyphe::AjoutBoite, choixCreer);
    }
    m_introuvable = dialogue;
    QPointer<ReceptionRapidePage> moi(this);
    dialogue->ouvrir([this, moi, produit](std::optional<int> choix) {
        if (!moi || estTerminee()) {
            return;
        }
        // The choice is optional, and an empty one equals neither constant: closing the dialog
        // without a button falls to the last branch and counts as a cancel.
        if (choix == choixRechercher) {
            selectionnerProduit(produit);
        } else if (choix == choixCreer) {
            creerProduit(produit);
        } else {
            produit(std::nullopt);
        }
    });
}

// Offers the products last loaded, without reading them again. The callback is given whatever the
// sheet holds at its closing, which may be nothing.
void ReceptionRapidePage::selectionnerProduit(std::function<void(std::optional<Produit>)> produit) {
    auto* feuille = new SelectionProduitReceptionSheet(m_produits, this);
    feuille->setAttribute(Qt::WA_DeleteOnClose);
    m_feuilleProduits = feuille;
    QPointer<ReceptionRapidePage> moi(this);
    // finished is emitted whether the dialog is accepted or rejected, so a cancelled sheet also
    // answers and a pending scan is not left open. The sheet still exists at that point: its
    // deletion on close comes later.
    connect(feuille, &QDialog::finished, this, [moi, feuille, produit] {
        if (moi && !moi->estTerminee()) {
            produit(feuille->produitChoisi());
        }
    });
    feuille->open();
}

// A cancelled creation answers at once with nothing; a created product answers after the reload,
// whether that reload succeeded or not.
void ReceptionRapidePage::creerProduit(std::function<void(std::optional<Produit>)> produit) {
    QPointer<ReceptionRapidePage> moi(this);
    m_ouvertures.creerProduit(this, [this, moi, produit](std::optional<Produit> cree) {
        if (!moi || estTerminee()) {
            return;
        }
        if (!cree) {
            produit(std::nullopt);
            return;
        }
        // The lists take the new product before its line is entered.
        chargerReferentiels([moi, produit, cree] {
            if (moi && !moi->estTerminee()) {
                produit(cree);
            }
        });
    });
}

// Enters a new line, or edits the one at indexModification. A product tracked by batch has its
// lots read first, and the dialog opens when they arrive; any other opens it immediately. The
// callback runs when the dialog closes, with or without a result, and also when the entry is
// refused or the lots cannot be read.
void ReceptionRapidePage::saisirLigne(const Produit& produit, std::optional<int> indexModification,
                                      const std::optional<Gs1ScanResult>& scan, std::function<void()> fin) {
    if (estTerminee() || m_validation) {
        appeler(fin);
        return;
    }
    // Copied now, because the list may change before the dialog closes. An index out of range
    // leaves this empty, and the entry is then treated as a new line.
    std::optional<LignePanierAchat> editee;
    if (indexModification && *indexModification >= 0 && *indexModification < m_lignes.size()) {
        editee = m_lignes.at(*indexModification);
    }
    QPointer<ReceptionRapidePage> moi(this);
    // Written once for both paths: called directly with an empty list, or given to the task as its
    // success handler. In the second case time has passed, hence the new check of the page.
    const auto ouvrir = [this, moi, produit, indexModification, editee, scan, fin](const QList<Lot>& lots) {
        if (!moi || estTerminee()) {
            return;
        }
        // Read when the dialog opens rather than when the entry was asked for, so a supplier
        // chosen while the lots were loading is taken into account.
        const std::optional<Fournisseur> fournisseur = fournisseurSelectionne();
        auto* dialogue =
            new SaisieReceptionDialog(produit, editee, scan, lots,
                                      fournisseur ? std::optional<QString>(fournisseur->nom) : std::nullopt,
                                      m_services.horloge.maintenant().date(), this);
        dialogue->setAttribute(Qt::WA_DeleteOnClose);
        m_saisie = dialogue;
        connect(dialogue, &QDialog::finished, this,
                [this, moi, dialogue, produit, indexModification, editee, fin] {
                    if (!moi || estTerminee()) {
                        return;
                    }
                    // An empty result means the dialog was cancelled and the cart stays as it was.
                    // A result arriving during a validation is set aside too, because the lines
                    // being saved must not change on screen.
                    if (const std::optional<SaisieReception>& r = dialogue->resultat(); r && !m_validation) {
                        // The dialog refused what no line can hold: building the line cannot fail.
                        LignePanierAchat::Options options;
                        // Batch number and expiry are passed on for tracked products alone;
                        // ajouterOuFusionner relies on the same property to decide whether batches
                        // are compared.
                        if (produit.suiviLots) {
                            options.numeroLot = r->numeroLot;
                            options.datePeremptionLot = r->datePeremption;
                        }
                        const LignePanierAchat ligne =
                            LignePanierAchat::creer(produit, r->quantite, r->prixAchat, options);
                        // An edit replaces its line where it stands, as the dialog gives the new
                        // quantity in full. Changing 3 units to 5 must leave 5, whereas
                        // ajouterOuFusionner would add them and give 8.
                        if (editee && indexModification && *indexModification < m_lignes.size()) {
                            m_lignes[*indexModification] = ligne;
                        } else {
                            ajouterOuFusionner(ligne);
                        }
                        majVue();
                    }
                    appeler(fin);
                });
        dialogue->open();
    };
    // Lots are looked up by product id, so without an id there is nothing to query and the dialog
    // gets an empty list.
    if (!produit.suiviLots || !produit.id) {
        ouvrir({});
        return;
    }
    LotService& lots = m_services.stock.lots();
    const qint64 id = *produit.id;
    BackgroundTask::lancer<QList<Lot>>(
        this, [&lots, id] { return lots.recupererLotsProduit(id); }, ouvrir,
        [this, fin](std::exception_ptr erreur) {
            if (estTerminee()) {
                return;
            }
            // Without the lots the line cannot be entered: the failure is said, no dialog opens.
            message(BackgroundTask::message(erreur), MessageBar::Kind::Error);
            appeler(fin);
        });
}

// Keeps one line for each product, or for each batch of a tracked product, when entries are added.
// Batch numbers are compared without outer spaces or case. With 2 units of "ab12" at 500 in the
// cart, adding 1.5 of "AB12" at 550 sums 4 and 3 half units: the line becomes 3.5 units, all at
// 550.
void ReceptionRapidePage::ajouterOuFusionner(const LignePanierAchat& ligne) {
    const qint64 id = ligne.produit.id.value_or(0);
    const QString lot = ligne.numeroLot.trimmed().toLower();
    for (LignePanierAchat& existante : m_lignes) {
        if (existante.produit.id.value_or(0) != id ||
            (ligne.produit.suiviLots && existante.numeroLot.trimmed().toLower() != lot)) {
            continue;
        }
        // The merged line starts from the new entry, so its price, its product data and its
        // spelling of the batch replace the earlier ones; the quantity is the sum.
        LignePanierAchat fusion = ligne;
        fusion.quantiteX2 = QuantiteX2(existante.quantiteX2.valeurX2 + ligne.quantiteX2.valeurX2);
        // An entry without an expiry date keeps the one the line had: a repeated count of the
        // same lot must not drop its date.
        if (!fusion.datePeremptionLot) {
            fusion.datePeremptionLot = existante.datePeremptionLot;
        }
        existante = fusion;
        return;
    }
    m_lignes.append(ligne);
}

// The index comes from a card and is checked against the current list, so an outdated one removes
// nothing.
void ReceptionRapidePage::supprimerLigne(int index) {
    if (m_validation || index < 0 || index >= m_lignes.size()) {
        return;
    }
    m_lignes.removeAt(index);
    majVue();
}

// Empties the lines and nothing else: the chosen supplier, the last scan and the continuous mode
// remain for the next entries.
void ReceptionRapidePage::vider() {
    if (m_validation) {
        return;
    }
    m_lignes.clear();
    majVue();
}

// ---- Validation ----

void ReceptionRapidePage::validerReception() {
    if (m_validation || m_lignes.isEmpty() || estTerminee()) {
        return;
    }
    m_validation = true;
    majVue();
    const std::optional<Fournisseur> fournisseur = fournisseurSelectionne();
    // The id and the name come from the same lookup, so both are present or both absent when the
    // supplier is not found.
    const std::optional<qint64> id = fournisseur ? fournisseur->id : std::nullopt;
    const std::optional<QString> nom = fournisseur ? std::optional<QString>(fournisseur->nom) : std::nullopt;
    // The task works on its own copies of the lines and the supplier, and does not read the page's
    // state while it runs.
    const QList<LignePanierAchat> lignes = m_lignes;
    AchatService& achats = m_services.achats.achats();
    // The reference is requested for this supplier and these lines, with a function that makes a
    // new one when needed. m_tentative is cleared once the purchase is known to be stored and left
    // alone after any other failure, so that a retry can be tied to the earlier attempt.
    const QString reference =
        m_tentative.referencePour(id, std::nullopt, lignes, [&achats] { return achats.nouvelleReference(); });
    BackgroundTask::lancer<AchatGroupe>(
        this,
        [&achats, id, nom, lignes, reference] {
            return achats.enregistrerAchatAvecDetails(id, nom, lignes, std::nullopt, reference);
        },
        [this](const AchatGroupe& achat) {
            if (estTerminee()) {
                return;
            }
            // The attempt is closed first, then the message is shown while the page can still show
            // it, and terminer comes last with true as the page's result.
            m_tentative.oublier();
            message(selon("Réception %1 enregistrée.", "Receipt %1 saved.").arg(achat.reference),
                    MessageBar::Kind::Success);
            m_validation = false;
            m_session->dispose();
            // Switched off by hand because majVue is not called on this path, and the flag lowered
            // just above no longer holds the wedge back.
            m_lecteur->setActif(false);
            terminer(QVariant(true));
        },
        [this](std::exception_ptr erreur) {
            if (estTerminee()) {
                return;
            }
            // The page is unlocked before the error is sorted out. The lines and the supplier are
            // untouched, so the user can correct them or validate again.
            m_validation = false;
            majVue();
            // Rethrowing lets the type choose the sentence. The first handler that fits is taken,
            // so the particular cases must stay above the general ones: moved up, the last would
            // hide all the others.
            try {
                std::rethrow_exception(erreur);
            } catch (const AchatDejaEnregistreException& deja) {
                // An earlier attempt of these lines went through: it is stored, once.
                m_tentative.oublier();
                // Reported as a success and closed like one, because the goods are already
                // recorded; staying on the page would invite a second receipt.
                message(deja.message(), MessageBar::Kind::Success);
                m_session->dispose();
                m_lecteur->setActif(false);
                terminer(QVariant(true));
            } catch (const AchatException& e) {
                // The purchase service's own refusal is shown alone, and the page stays open for
                // the correction.
                message(e.message(), MessageBar::Kind::Error);
            } catch (const DatabaseException& e) {
                // A full disk and a commit of unknown outcome keep their own sentence.
                if (disquePlein(e) || dynamic_cast<const IssueInconnueException*>(&e)) {
                    message(MessageErreurApplicationService::pourUtilisateur(erreur),
                            MessageBar::Kind::Error);
                } else {
                    message(selon("Échec : aucun changement n’a été enregistré.",
                                  "Failed: no changes were saved."),
                            MessageBar::Kind::Error);
                }
            } catch (const ZelvanException&) {
                // Another service's refusal (the register's, for a cash purchase) says why.
                message(
                    selon("Échec : aucun changement n’a été enregistré.", "Failed: no changes were saved.") +
                        QLatin1Char(' ') + MessageErreurApplicationService::pourUtilisateur(erreur),
                    MessageBar::Kind::Error);
            } catch (...) {
                // An error of a type unknown here has no text meant for the user, so the general
                // sentence stands alone. Catching everything also keeps the exception from leaving
                // the handler.
                message(
                    selon("Échec : aucun changement n’a été enregistré.", "Failed: no changes were saved."),
                    MessageBar::Kind::Error);
            }
        });
}

} // namespace zelvan
