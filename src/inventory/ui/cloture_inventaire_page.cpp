/*
 * Lets the user review an inventory, decide what becomes of uncounted products, validate the
 * closure and reach its report. charger() reads the review in the background, appliquer() stores
 * it in m_cloture and feeds the models and the summary, and afficher() picks the view. Validation
 * runs through confirmer(), verifier(), one or two dialogs and valider(), whose task reports its
 * progress through a shared Suivi that a timer polls. m_verificationEnCours and m_validation keep
 * a second run from starting meanwhile. The background tasks use the services by reference, so
 * these must outlive them.
 */
#include "inventory/ui/cloture_inventaire_page.h"

#include "core/langue_active.h"
#include "core/permissions_application.h"
#include "core/suivi_progression.h"
#include "inventory/cloture_inventaire_service.h"
#include "inventory/inventaire_cloture_actions_service.h"
#include "inventory/rapport_cloture_inventaire.h"
#include "inventory/ui/apercu_cloture_inventaire_page.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/expandable_section.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"
#include "ui/vol_unique.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvan {

namespace {

using G = Glyphes::Glyphe;
using S = StrategieProduitsNonComptes;
// The empty band a card list keeps above its cards (16 and 6 px), and two of air.
constexpr int margesListeAnomalies = 24;

const QList<FiltreCloture>& filtres() {
    static const QList<FiltreCloture> tous{FiltreCloture::tous,      FiltreCloture::nonComptes,
                                           FiltreCloture::conformes, FiltreCloture::excedents,
                                           FiltreCloture::manquants, FiltreCloture::anomalies};
    return tous;
}

// creerResume() makes the radio buttons in this order and setStrategie() pairs them with this list
// by index, so both must go on reading it.
const QList<S>& strategies() {
    static const QList<S> toutes{S::bloquer, S::conserverStockTheorique, S::considererZero};
    return toutes;
}

// One validation of an inventory at a time across the program: two would race for the same
// stock rows, and the second would only be refused after waiting for the first.
const VolUnique& volValidation() {
    // Static, so that all closing pages share one instance and a validation started from one of
    // them is seen by the others.
    static const VolUnique vol{QStringLiteral("validation-inventaire"),
                               QStringLiteral("Une validation d’inventaire est déjà en cours."),
                               QStringLiteral("An inventory validation is already running.")};
    return vol;
}

// The card has no parent yet: it belongs to the caller until it is added to a layout that sits on
// a widget.
Card* carte(const QString& objet) {
    auto* c = new Card;
    c->setObjectName(objet);
    c->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    c->contenu()->setContentsMargins(16, 14, 16, 14);
    c->contenu()->setSpacing(8);
    return c;
}

// Plain text, so that a reference or an error message containing markup is shown as written and
// not interpreted.
StyledLabel* texte(const QString& t, qreal taille = 10.5, QFont::Weight poids = QFont::Normal,
                   StyledLabel::Role role = StyledLabel::Role::Normal) {
    auto* l = new StyledLabel(t, role);
    l->setTaille(taille, poids);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// Counts code points, where QString::size() counts UTF-16 units: an emoji outside the basic plane
// counts for 1 here and not 2. The field's rule and confirmer() both use it, so they agree on the
// limit.
qsizetype caracteres(const QString& t) {
    return t.toUcs4().size();
}

} // namespace

// Written by the validation on the worker, read by the page's timer on the UI thread.
class ClotureInventairePage::Suivi : public SuiviProgression {
public:
    // Relaxed order is enough, since the two numbers are only displayed and no other data is
    // published through them. The reader may briefly pair a new total with an older step.
    void etape(int n, int total) override {
        m_total.store(total, std::memory_order_relaxed);
        m_numero.store(n, std::memory_order_relaxed);
    }
    // The validation is never asked to stop: once started, it runs to its end or its failure.
    bool annule() const override { return false; }
    int numero() const { return m_numero.load(std::memory_order_relaxed); }
    int total() const { return m_total.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_numero{0};
    // 0 means that no step has been reported yet; suivreValidation() then falls back on the
    // review's own line count.
    std::atomic<int> m_total{0};
};

ClotureInventairePage::ClotureInventairePage(qint64 inventaireId, ClotureInventaireService& service,
                                             InventaireClotureActionsService& rapports,
                                             SecurityContextService& securite, QWidget* parent)
    : Page(parent), m_inventaireId(inventaireId), m_service(service), m_rapports(rapports),
      m_securite(securite) {
    setObjectName(QStringLiteral("cloture-inventaire-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBackHandler([this] { terminer(); });
    // The three views are added in the order that afficher() selects by index: 0 for waiting, 1
    // for the error, 2 for the review. A view inserted between them would shift those indexes.
    m_etats = new QStackedWidget;

    auto* attente = new QWidget;
    auto* va = new QVBoxLayout(attente);
    va->addWidget(new CircularProgress(44), 0, Qt::AlignCenter);
    m_etats->addWidget(attente);

    auto* vueErreur = new QWidget;
    auto* ve = new QVBoxLayout(vueErreur);
    ve->addStretch(1);
    auto* icone = new IconView(G::ErreurCercle, 48);
    ve->addWidget(icone, 0, Qt::AlignHCenter);
    m_texteErreur = texte({}, 11, QFont::Normal, StyledLabel::Role::Erreur);
    m_texteErreur->setObjectName(QStringLiteral("closing-error"));
    m_texteErreur->setAlignment(Qt::AlignCenter);
    ve->addWidget(m_texteErreur);
    m_reessayer = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_reessayer->setObjectName(QStringLiteral("closing-retry"));
    connect(m_reessayer, &QPushButton::clicked, this, &ClotureInventairePage::charger);
    ve->addWidget(m_reessayer, 0, Qt::AlignHCenter);
    ve->addStretch(1);
    m_etats->addWidget(vueErreur);

    auto* revue = new QWidget;
    // The review chooses its arrangement on the width it is offered: the two columns' minimum
    // (the summary's fixed width beside the lines) would otherwise hold a window being
    // narrowed wider than the width at which the columns and the bar stack.
    revue->setMinimumWidth(1);
    m_colonnes = new QBoxLayout(QBoxLayout::LeftToRight, revue);
    m_colonnes->setContentsMargins(16, 12, 16, 12);
    m_colonnes->setSpacing(16);
    m_resume = new QWidget;
    m_resume->setObjectName(QStringLiteral("closing-summary-column"));
    m_resume->setMinimumWidth(0);
    auto* vr = new QVBoxLayout(m_resume);
    vr->setContentsMargins(0, 0, 4, 0);
    vr->setSpacing(12);
    // The cards that depend on the review live in a container of their own, so viderResume() can
    // empty it without touching the observations field below, nor the text already typed there.
    auto* dynamique = new QWidget;
    m_resumeDynamique = new QVBoxLayout(dynamique);
    m_resumeDynamique->setContentsMargins(0, 0, 0, 0);
    m_resumeDynamique->setSpacing(12);
    vr->addWidget(dynamique);
    m_observations = new ChampMultiligne(3);
    m_observations->setObjectName(QStringLiteral("closing-observations"));
    // An empty string means that the text is accepted. Exactly observationsMax characters still
    // pass.
    m_observations->setRegle([](const QString& t) {
        return caracteres(t) > observationsMax ? selon(QStringLiteral("500 caractères au plus."),
                                                       QStringLiteral("At most 500 characters."))
                                               : QString();
    });
    // Checked at each change, so the error appears as soon as the limit is crossed and leaves once
    // the text is short enough again.
    connect(m_observations->editeur(), &QPlainTextEdit::textChanged, this,
            [this] { m_observations->valider(); });
    vr->addWidget(m_observations);
    vr->addStretch(1);
    m_defilementResume = new QScrollArea;
    m_defilementResume->setObjectName(QStringLiteral("closing-summary"));
    m_defilementResume->setWidgetResizable(true);
    m_defilementResume->setFrameShape(QFrame::NoFrame);
    // As needed only: a summary that may not narrow would hold the whole window wide.
    m_defilementResume->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_defilementResume->setWidget(m_resume);
    // eventFilter() watches for the layout requests of this widget, to fit the column's width to
    // its new content.
    m_resume->installEventFilter(this);
    m_colonnes->addWidget(m_defilementResume);

    m_liste = new ModelCardListView(1200);
    m_liste->setObjectName(QStringLiteral("closing-lines"));
    m_lignes = new LignesClotureModele(this);
    m_liste->setModele(m_lignes);
    m_chips = new FilterChips(QStringLiteral("closing-filter-"));
    m_chips->setObjectName(QStringLiteral("closing-filters"));
    // The chips carry the filter as an int, put there by retranslate(), and it is cast back here.
    connect(m_chips, &FilterChips::valeurChoisie, this,
            [this](const QVariant& v) { setFiltre(static_cast<FiltreCloture>(v.toInt())); });
    // The chips scroll sideways rather than widen the page past a narrow window.
    auto* defilementChips = new QScrollArea;
    defilementChips->setObjectName(QStringLiteral("closing-filters-scroll"));
    defilementChips->setFrameShape(QFrame::NoFrame);
    defilementChips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defilementChips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    defilementChips->setWidgetResizable(true);
    defilementChips->setWidget(m_chips);
    defilementChips->setFixedHeight(m_chips->sizeHint().height() + 14);
    m_liste->ajouterEntete(defilementChips);
    m_colonnes->addWidget(m_liste, 1);
    m_etats->addWidget(revue);
    // Owned by the page and not by the list that shows it: creerResume() makes a new list whenever
    // the summary changes shape, while this model and its sentences stay.
    m_anomalies = new AnomaliesClotureModele(this);

    m_barreBas = new QWidget;
    m_barreBas->setObjectName(QStringLiteral("closing-bottom-bar"));
    auto* vb = new QVBoxLayout(m_barreBas);
    vb->setContentsMargins(16, 8, 16, 12);
    vb->setSpacing(6);
    m_texteBarre = new QLabel;
    m_texteBarre->setObjectName(QStringLiteral("closing-progress-text"));
    m_texteBarre->setTextFormat(Qt::PlainText);
    m_barre = new QProgressBar;
    m_barre->setObjectName(QStringLiteral("closing-progress"));
    m_barre->setTextVisible(false);
    m_barre->setFixedHeight(6);
    m_texteBarre->hide();
    m_barre->hide();
    vb->addWidget(m_texteBarre);
    vb->addWidget(m_barre);
    m_boutons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_boutons->setSpacing(12);
    m_retour = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_retour->setObjectName(QStringLiteral("closing-back"));
    connect(m_retour, &QPushButton::clicked, this, [this] { terminer(); });
    m_valider = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_valider->setObjectName(QStringLiteral("closing-validate"));
    m_valider->setIcone(G::ValiderCercle);
    connect(m_valider, &QPushButton::clicked, this, &ClotureInventairePage::confirmer);
    // Side by side the two texts would hold the window wider than the width at which the
    // buttons go one above the other.
    m_retour->setMinimumWidth(1);
    m_valider->setMinimumWidth(1);
    m_boutons->addWidget(m_retour, 1);
    m_boutons->addWidget(m_valider, 1);
    vb->addLayout(m_boutons);
    // Hidden until a review has been read, since there is nothing to validate before that;
    // afficher() brings it out.
    m_barreBas->hide();
    m_cadre->setBottomBar(m_barreBas);

    m_minuterie = new QTimer(this);
    // The progress is read ten times a second, and only during a validation: valider() starts the
    // timer and its two outcomes stop it.
    m_minuterie->setInterval(100);
    connect(m_minuterie, &QTimer::timeout, this, &ClotureInventairePage::suivreValidation);

    m_cadre->setBody(m_etats);
    layout->addWidget(new PermissionGuard(PermissionsApplication::inventairesVoir, m_cadre, m_securite));
    // Follows the making of the widgets because retranslate() dereferences nearly all of them: the
    // title bar, chips, buttons, both models and the bottom bar.
    connectRetranslation();
    // Last, because it calls afficher() at once, which needs the stack, the list and the bar to
    // exist.
    charger();
}

ClotureInventairePage::~ClotureInventairePage() = default;

ConfirmationDialog* ClotureInventairePage::confirmationOuverte() const {
    return m_confirmation;
}

ChoiceDialog* ClotureInventairePage::dialogueApresValidation() const {
    return m_apres;
}

void ClotureInventairePage::retranslate() {
    m_cadre->setTitle(selon("Clôture de l’inventaire", "Inventory closure"));
    m_reessayer->setText(selon("Réessayer", "Retry"));
    m_reessayer->setAccessibleName(m_reessayer->text());
    m_observations->setLibelle(selon("Observations finales", "Final observations"));
    QList<QPair<QString, QVariant>> options;
    for (FiltreCloture f : filtres())
        options.append({AffichageCloture::libelleFiltre(f), static_cast<int>(f)});
    m_chips->setOptions(options);
    // The current filter is given again after the options have been replaced, so that the chip
    // shown as chosen still matches the filtered lines.
    m_chips->setValeur(static_cast<int>(m_filtre));
    // The labels have changed, and a fixed height would otherwise stay at what the previous ones
    // needed.
    if (auto* defilement = findChild<QScrollArea*>(QStringLiteral("closing-filters-scroll")))
        defilement->setFixedHeight(m_chips->sizeHint().height() + 14);
    m_retour->setText(selon("Retour au comptage", "Back to counting"));
    m_retour->setAccessibleName(m_retour->text());
    m_lignes->rafraichir();
    m_anomalies->rafraichir();
    // Passes the present state back unchanged: the aim is to write the button's text in the new
    // language.
    setValidation(m_validation);
    afficher();
}

void ClotureInventairePage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    disposer();
}

bool ClotureInventairePage::eventFilter(QObject* objet, QEvent* event) {
    // Once per turn of the event loop, however many of the summary's widgets changed.
    if (objet == m_resume && event->type() == QEvent::LayoutRequest && m_deuxColonnes && !m_largeurPrevue) {
        // The flag gathers all the requests of one turn into a single adjustment. It is cleared
        // before the adjustment runs, so a request that comes from the adjustment itself can plan
        // another one.
        m_largeurPrevue = true;
        QTimer::singleShot(0, this, [this] {
            m_largeurPrevue = false;
            ajusterLargeurResume();
        });
    }
    // A new width wraps the anomalies' texts anew, and so changes their cards' heights.
    if (m_listeAnomalies && objet == m_listeAnomalies->vueListe()->viewport() &&
        event->type() == QEvent::Resize && !m_hauteurAnomaliesPrevue) {
        m_hauteurAnomaliesPrevue = true;
        // With the page as context, the timer's call is dropped if the page is destroyed first.
        QTimer::singleShot(0, this, [this] {
            m_hauteurAnomaliesPrevue = false;
            ajusterHauteurAnomalies();
        });
    }
    // The filter only observes: the events go on to their widgets in every case.
    return Page::eventFilter(objet, event);
}

void ClotureInventairePage::ajusterLargeurResume() {
    if (!m_deuxColonnes)
        return;
    // The column keeps room for its vertical scroll bar, so that a summary taller than a short
    // window keeps its width rather than losing its right edge under the bar; a title wider
    // than the column (the anomalies' count) widens it rather than being cut. The bar's own
    // width counts: a style sheet may make it wider than the style's extent.
    const int barre = std::max(
        m_defilementResume->verticalScrollBar()->sizeHint().width(),
        m_defilementResume->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_defilementResume));
    // If the content needs 40 px more than largeurResume and the bar takes 12, the column is
    // largeurResume + 52 wide. With narrower content it stays at largeurResume plus the bar.
    const int largeur = std::max(largeurResume, m_resume->minimumSizeHint().width()) + barre;
    // An unchanged width is left alone, so that the layout request which led here does not set off
    // another round.
    if (m_defilementResume->minimumWidth() != largeur || m_defilementResume->maximumWidth() != largeur)
        m_defilementResume->setFixedWidth(largeur);
}

void ClotureInventairePage::ajusterHauteurAnomalies() {
    if (!m_listeAnomalies)
        return;
    // Measured, not a fixed height per card: a message wraps onto as many lines as the
    // column's width asks, and a list cut shorter than its one card scrolls inside itself.
    QListView* vue = m_listeAnomalies->vueListe();
    // At most four cards are shown at once; the rest is reached by scrolling inside the list.
    // Staying within rowCount() also keeps sizeHintForRow() on rows that exist.
    const int cartes = std::min(m_anomalies->rowCount(), 4);
    int hauteur = 0;
    // Spacing counts between cards only: two cards of 70 and 90 px with a spacing of 8 make 168,
    // to which the list's band adds 24, then twice the frame's width.
    for (int i = 0; i < cartes; ++i)
        hauteur += vue->sizeHintForRow(i) + (i > 0 ? vue->spacing() : 0);
    // The list's own band above its cards and the view's frame.
    hauteur += margesListeAnomalies + 2 * vue->frameWidth();
    if (m_listeAnomalies->minimumHeight() != hauteur || m_listeAnomalies->maximumHeight() != hauteur)
        m_listeAnomalies->setFixedHeight(hauteur);
}

// Chooses the arrangement from the page's present width. Each branch also undoes the limits set by
// the other, since the same widgets go back and forth: a height limit left from the stacked form
// would cut the summary in two columns.
void ClotureInventairePage::disposer() {
    const bool large = width() >= largeurDeuxColonnes;
    m_deuxColonnes = large;
    m_colonnes->setDirection(large ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (large) {
        // With two columns the width is already fitted to the content by ajusterLargeurResume(),
        // so a sideways bar would only take height away.
        if (m_defilementResume->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            m_defilementResume->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ajusterLargeurResume();
        m_defilementResume->setMinimumHeight(0);
        m_defilementResume->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        if (m_defilementResume->horizontalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
            m_defilementResume->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_defilementResume->setMinimumWidth(0);
        m_defilementResume->setMaximumWidth(QWIDGETSIZE_MAX);
        // Narrow, the summary comes first and leaves the lines at least half of the page.
        m_defilementResume->setMinimumHeight(0);
        // A page 800 px high gives the summary up to 340 px; one of 400 would give 140, and the
        // floor raises it to 160.
        m_defilementResume->setMaximumHeight(std::max(160, height() / 2 - 60));
    }
    // The 32 px are the bottom bar's left and right margins, 16 each, so the test is on the room
    // that the buttons really have.
    const bool cote = width() - 32 >= largeurBarreCoteACote;
    m_barreCoteACote = cote;
    m_boutons->setDirection(cote ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// Serves the first reading, the Retry button and the reload after a failure. m_cloture is not
// cleared: during a reload the former review stays on screen, and the waiting view appears only if
// there is none.
void ClotureInventairePage::charger() {
    m_chargement = true;
    m_erreur.clear();
    afficher();
    // The task captures the service and the id but not the page, so that no widget is touched off
    // the UI thread. The two handlers use the page and are tied to it by the first argument.
    BackgroundTask::lancer<ClotureInventaire>(
        this, [&service = m_service, id = m_inventaireId] { return service.preparerCloture(id); },
        [this](const ClotureInventaire& lue) {
            m_chargement = false;
            appliquer(lue);
        },
        [this](std::exception_ptr erreur) {
            m_chargement = false;
            // A failed reload shows the error view even over an earlier review, because afficher()
            // tests m_erreur first; the next charger() clears it.
            m_erreur = BackgroundTask::message(erreur);
            afficher();
        });
}

// The order counts: the review is stored first because the rest reads it, and the models are
// filled before the summary because the height of the anomaly list is measured on the rows of
// m_anomalies.
void ClotureInventairePage::appliquer(const ClotureInventaire& cloture) {
    ++m_lectures;
    m_cloture = cloture;
    m_lignes->remplacer(m_cloture->lignes, m_filtre);
    m_anomalies->remplacer(m_cloture->anomalies, m_cloture->lignes);
    construireResume();
    afficher();
}

void ClotureInventairePage::afficher() {
    if (m_chargement && !m_cloture) {
        m_etats->setCurrentIndex(0);
    } else if (!m_erreur.isEmpty()) {
        m_texteErreur->setText(m_erreur);
        m_etats->setCurrentIndex(1);
    } else if (m_cloture) {
        m_etats->setCurrentIndex(2);
        // No row can mean that the filter keeps nothing or that the inventory has no line; the
        // same sentence covers both.
        if (m_lignes->rowCount() == 0)
            m_liste->afficherVide(selon("Aucune ligne pour ce filtre.", "No line for this filter."));
        else
            m_liste->afficherElements();
    } else {
        m_etats->setCurrentIndex(0);
    }
    // The bar stays once a review was read, through a reload or after a failed one.
    m_barreBas->setVisible(m_cloture.has_value());
    // Called for its side effect on the Validate button: a new review may have brought or removed
    // a blocking anomaly.
    setValidation(m_validation);
}

void ClotureInventairePage::construireResume() {
    if (!m_cloture) {
        viderResume();
        return;
    }
    const ClotureInventaire& c = *m_cloture;
    // The cards stay while the review keeps their shape (a re-read after a change mostly
    // does): their figures are written again in place, which costs far less than making,
    // polishing and laying out the summary's widgets again.
    const QString forme = QStringLiteral("%1|%2|%3|%4")
                              .arg(c.valeursVisibles)
                              .arg(c.lignesNonComptees > 0)
                              .arg(std::min<qsizetype>(c.anomalies.size(), 4))
                              .arg(LangueActive::code());
    // With values visible, 3 uncounted lines and 7 anomalies, the shape is "1|1|4|" and the
    // language code. With 2 uncounted lines and 5 anomalies it is the same, so the cards are only
    // refilled. The count stops at 4 because the list shows no more cards than that, and the
    // language is included because the captions are written once, at creation.
    if (forme != m_formeResume || !m_resumeCarte) {
        viderResume();
        m_formeResume = forme;
        creerResume(c);
    }
    remplirResume(c);
}

void ClotureInventairePage::viderResume() {
    while (QLayoutItem* element = m_resumeDynamique->takeAt(0)) {
        // Hidden at once: until the event loop deletes it, a card left visible would still be
        // laid out and painted under the new summary.
        if (QWidget* w = element->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller. Deleting it does not delete its
        // widget, which deleteLater() handles on its own.
        delete element;
    }
    // All these pointers lead into the cards just discarded. They must be null because
    // creerResume() makes some cards conditionally, and remplirResume() tests the pointers to know
    // which ones exist.
    m_choixStrategie.clear();
    m_sectionAnomalies = nullptr;
    m_listeAnomalies = nullptr;
    m_resumeCarte = nullptr;
    m_resumeReference = m_resumeDate = m_resumeComptes = m_resumeExcedents = m_resumeManquants =
        m_resumeNette = m_resumeNonComptes = nullptr;
    m_resumeProgression = nullptr;
    m_resumeFigures.clear();
    // An empty shape differs from any computed one, so the next review creates its cards again.
    m_formeResume.clear();
}

// Makes the widgets for one shape of review and leaves the figures to remplirResume(), which must
// follow. What is tested on c here has to be part of the shape compared in construireResume();
// otherwise a card would be missing or left over after a re-read.
void ClotureInventairePage::creerResume(const ClotureInventaire& c) {
    auto* entete = carte(QStringLiteral("closing-summary-card"));
    m_resumeCarte = entete;
    m_resumeReference = texte({}, 12.5, QFont::Bold);
    m_resumeReference->setObjectName(QStringLiteral("closing-reference"));
    entete->contenu()->addWidget(m_resumeReference);
    m_resumeDate = texte({}, 10, QFont::Normal, StyledLabel::Role::Secondaire);
    entete->contenu()->addWidget(m_resumeDate);
    m_resumeProgression = new QProgressBar;
    m_resumeProgression->setObjectName(QStringLiteral("closing-counted-progress"));
    m_resumeProgression->setTextVisible(false);
    m_resumeProgression->setFixedHeight(6);
    m_resumeProgression->setAccessibleName(selon("Progression du comptage", "Counting progress"));
    entete->contenu()->addWidget(m_resumeProgression);
    m_resumeComptes = texte({}, 10, QFont::Normal, StyledLabel::Role::Secondaire);
    m_resumeComptes->setObjectName(QStringLiteral("closing-counted"));
    entete->contenu()->addWidget(m_resumeComptes);
    auto* chiffres = new QGridLayout;
    chiffres->setHorizontalSpacing(12);
    // Same order as the values in remplirResume(), which fills the labels by index.
    const QList<std::pair<const char*, QString>> figures{
        {"closing-figure-uncounted", selon("Non comptés", "Not counted")},
        {"closing-figure-matching", selon("Conformes", "Matching")},
        {"closing-figure-surpluses", selon("Excédents", "Surpluses")},
        {"closing-figure-shortages", selon("Manquants", "Shortages")}};
    for (int i = 0; i < figures.size(); ++i) {
        const auto& [objet, libelle] = figures[i];
        auto* nombre = texte({}, 15, QFont::Bold);
        nombre->setObjectName(QString::fromLatin1(objet));
        nombre->setAlignment(Qt::AlignHCenter);
        nombre->setAccessibleName(libelle);
        auto* legende = texte(libelle, 9, QFont::Normal, StyledLabel::Role::Secondaire);
        legende->setAlignment(Qt::AlignHCenter);
        // Two by two: four side by side do not fit the summary's width.
        chiffres->addWidget(nombre, (i / 2) * 2, i % 2);
        // Each figure has its caption in the row below: for i = 3 the number is at row 2, column
        // 1, and the caption at row 3, column 1.
        chiffres->addWidget(legende, (i / 2) * 2 + 1, i % 2);
        m_resumeFigures << nombre;
    }
    entete->contenu()->addLayout(chiffres);
    // The three value labels exist together or not at all, which is why remplirResume() tests
    // m_resumeNette alone.
    if (c.valeursVisibles) {
        auto* trait = new QFrame;
        trait->setFrameShape(QFrame::HLine);
        entete->contenu()->addWidget(trait);
        m_resumeExcedents = texte({});
        entete->contenu()->addWidget(m_resumeExcedents);
        m_resumeManquants = texte({});
        entete->contenu()->addWidget(m_resumeManquants);
        m_resumeNette = texte({}, 10.5, QFont::Bold);
        m_resumeNette->setObjectName(QStringLiteral("closing-net-value"));
        entete->contenu()->addWidget(m_resumeNette);
    }
    m_resumeDynamique->addWidget(entete);

    if (c.lignesNonComptees > 0) {
        auto* choix = carte(QStringLiteral("closing-strategy"));
        m_resumeNonComptes = texte({}, 10.5, QFont::Bold);
        choix->contenu()->addWidget(m_resumeNonComptes);
        auto* groupe = new QButtonGroup(choix);
        for (S s : strategies()) {
            auto* radio = new QRadioButton(AffichageCloture::libelleStrategie(s));
            radio->setObjectName(QStringLiteral("closing-strategy-%1").arg(static_cast<int>(s)));
            radio->setAccessibleName(radio->text());
            // Checked from m_strategie, so the user's choice survives a rebuilt summary, and
            // before the connection below, so this does not count as a choice.
            radio->setChecked(s == m_strategie);
            groupe->addButton(radio);
            // A change of choice emits toggled() twice, from the button that goes off and from the
            // one that goes on; only the latter sets the strategy.
            connect(radio, &QRadioButton::toggled, this, [this, s](bool coche) {
                if (coche)
                    m_strategie = s;
            });
            choix->contenu()->addWidget(radio);
            m_choixStrategie << radio;
        }
        m_resumeDynamique->addWidget(choix);
    }

    if (!c.anomalies.isEmpty()) {
        m_sectionAnomalies = new ExpandableSection;
        m_sectionAnomalies->setObjectName(QStringLiteral("closing-anomalies"));
        m_listeAnomalies = new ModelCardListView(largeurResume);
        m_listeAnomalies->setObjectName(QStringLiteral("closing-anomalies-list"));
        m_listeAnomalies->setModele(m_anomalies);
        m_listeAnomalies->afficherElements();
        // The list's width is not final yet. The viewport's later resize events reach
        // eventFilter(), which measures the wrapped cards again.
        m_listeAnomalies->vueListe()->viewport()->installEventFilter(this);
        ajusterHauteurAnomalies();
        m_sectionAnomalies->contenuSection()->addWidget(m_listeAnomalies);
        m_resumeDynamique->addWidget(m_sectionAnomalies);
    }
}

void ClotureInventairePage::remplirResume(const ClotureInventaire& c) {
    m_resumeReference->setText(c.reference);
    m_resumeDate->setText(c.dateInventaire.toString(QStringLiteral("dd/MM/yyyy")));
    // The maximum is at least 1, because a QProgressBar with the range 0 to 0 shows an endless
    // busy animation rather than an empty bar.
    m_resumeProgression->setRange(0, static_cast<int>(std::max<qint64>(c.totalLignes, 1)));
    m_resumeProgression->setValue(c.totalLignes == 0 ? 0 : static_cast<int>(c.lignesComptees));
    m_resumeComptes->setText(QString::number(c.lignesComptees) + QStringLiteral("/") +
                             QString::number(c.totalLignes) + selon(" compté(s)", " counted"));
    // Must keep the order of the labels made in creerResume().
    const qint64 valeurs[] = {c.lignesNonComptees, c.conformes, c.excedents, c.manquants};
    for (int i = 0; i < m_resumeFigures.size(); ++i)
        m_resumeFigures[i]->setText(QString::number(valeurs[i]));
    // Null when the review hides its values: the three labels were not made.
    if (m_resumeNette) {
        m_resumeExcedents->setText(selon("Excédents : ", "Surpluses: ") +
                                   AffichageCloture::montant(c.valeurExcedents));
        m_resumeManquants->setText(selon("Manquants : ", "Shortages: ") +
                                   AffichageCloture::montant(c.valeurManquants));
        m_resumeNette->setText(selon("Valeur nette : ", "Net value: ") +
                               AffichageCloture::montant(c.valeurNette));
    }
    if (m_resumeNonComptes) {
        const qint64 n = c.lignesNonComptees;
        m_resumeNonComptes->setText(n == 1
                                        ? selon("1 produit n’a pas été compté.", "1 product was not counted.")
                                        : QString::number(n) + selon(" produits n’ont pas été comptés.",
                                                                     " products were not counted."));
    }
    if (m_sectionAnomalies) {
        const qsizetype n = c.anomalies.size();
        m_sectionAnomalies->setTitre(
            n == 1 ? selon("1 anomalie ou avertissement", "1 anomaly or warning")
                   : QString::number(n) + selon(" anomalies ou avertissements", " anomalies or warnings"));
        // Set at each filling, so a re-read opens or folds the section according to the blocking
        // anomalies, whatever the user had done with it.
        m_sectionAnomalies->setOuvert(c.contientErreursBloquantes());
    }
}

// The member is set even when no radio button exists, for example before the first review;
// creerResume() then checks the matching button from it.
void ClotureInventairePage::setStrategie(StrategieProduitsNonComptes strategie) {
    m_strategie = strategie;
    for (int i = 0; i < m_choixStrategie.size(); ++i)
        m_choixStrategie[i]->setChecked(strategies()[i] == strategie);
}

// The chip is set as well, because the filter may be changed by a call that does not come from the
// chips. afficher() follows to swap between the list and its empty message.
void ClotureInventairePage::setFiltre(FiltreCloture filtre) {
    m_filtre = filtre;
    m_chips->setValeur(static_cast<int>(filtre));
    m_lignes->filtrer(filtre);
    afficher();
}

void ClotureInventairePage::message(const QString& t) {
    MessageBar::show(this, t, MessageBar::Kind::Error);
}

// Also serves to refresh the bar: called with the state unchanged, it recomputes the button from
// the permission, the draft check under way and the blocking anomalies.
void ClotureInventairePage::setValidation(bool enCours) {
    m_validation = enCours;
    const bool permis = m_securite.peut(PermissionsApplication::inventairesExecuter);
    // A blocking anomaly leaves nothing to confirm: the button waits for the draft to be mended.
    const bool bloquee = m_cloture && m_cloture->contientErreursBloquantes();
    m_valider->setEnabled(!enCours && permis && !m_verificationEnCours && !bloquee);
    // The way back is closed during the validation only; the re-reading of the draft leaves it
    // open.
    m_retour->setEnabled(!enCours);
    m_valider->setText(enCours ? selon("Validation…", "Validating…")
                               : selon("Valider définitivement", "Validate permanently"));
    // Both branches need one common type, hence the explicit std::optional around the icon;
    // without a value, no icon accompanies the waiting text.
    m_valider->setIcone(enCours ? std::nullopt : std::optional<G>(G::ValiderCercle));
    m_valider->setAccessibleName(m_valider->text());
    m_texteBarre->setVisible(enCours);
    m_barre->setVisible(enCours);
}

// Needs a review in m_cloture, which it dereferences untested. The first rule that fails gives its
// message and the others are not looked at.
bool ClotureInventairePage::verifier() {
    const ClotureInventaire& c = *m_cloture;
    if (c.totalLignes == 0) {
        message(selon("Aucune ligne à valider.", "No line to validate."));
        return false;
    }
    if (c.contientErreursBloquantes()) {
        message(selon("Corrigez les anomalies bloquantes avant de valider.",
                      "Fix blocking anomalies before validating."));
        return false;
    }
    // bloquer refuses only if something is uncounted: with every line counted, the strategy does
    // not stand in the way.
    if (c.lignesNonComptees > 0 && m_strategie == S::bloquer) {
        message(selon("Des produits restent non comptés. Choisissez une stratégie explicite.",
                      "Some products are still not counted. Choose an explicit strategy."));
        return false;
    }
    return true;
}

void ClotureInventairePage::confirmer() {
    // The state is tested again here rather than left to the disabled button, and the permission
    // is asked anew at the moment of the action.
    if (!m_cloture || m_validation || m_verificationEnCours ||
        !m_securite.peut(PermissionsApplication::inventairesExecuter))
        return;
    // Checked before the background reading, so that a text too long is reported at once and costs
    // no query.
    if (caracteres(m_observations->text()) > observationsMax) {
        m_observations->valider();
        message(selon("Les observations finales dépassent 500 caractères.",
                      "The final observations exceed 500 characters."));
        return;
    }
    // The draft may have changed on another screen or device since it was reviewed: the
    // figures the user confirms must be the ones the validation will apply.
    m_verificationEnCours = true;
    // Ends nothing: false is already the state. The call disables the button now that
    // m_verificationEnCours is set, so a second click cannot start another check.
    setValidation(false);
    // The task returns a review only if the draft has changed since the date given; no value means
    // that the one on screen still stands.
    BackgroundTask::lancer<std::optional<ClotureInventaire>>(
        this,
        [&service = m_service, id = m_inventaireId, date = m_cloture->dateModification] {
            return service.relireSiModifie(id, date);
        },
        [this](const std::optional<ClotureInventaire>& relue) {
            m_verificationEnCours = false;
            setValidation(false);
            // A changed draft replaces the review first, so the checks and the dialogs below work
            // on the new figures.
            if (relue)
                appliquer(*relue);
            if (!verifier())
                return;
            // Counting products as zero takes two agreements, this warning and then the main
            // dialog; the other cases go straight to the main one.
            if (m_cloture->lignesNonComptees > 0 && m_strategie == S::considererZero)
                demanderRenforcee();
            else
                demanderPrincipale();
        },
        [this](std::exception_ptr erreur) {
            m_verificationEnCours = false;
            setValidation(false);
            message(BackgroundTask::message(erreur));
            // The reading failed, so the review on screen can no longer be taken as current and is
            // read again.
            charger();
        });
}

void ClotureInventairePage::demanderRenforcee() {
    const qint64 n = m_cloture->lignesNonComptees;
    const QString texteFr =
        n == 1 ? QStringLiteral(
                     "Vous êtes sur le point de considérer 1 produit non compté comme ayant un stock nul.")
               : QStringLiteral(
                     "Vous êtes sur le point de considérer %1 produits non comptés comme ayant un stock "
                     "nul.")
                     .arg(n);
    const QString texteEn =
        n == 1
            ? QStringLiteral("You are about to consider 1 uncounted product as having zero stock.")
            : QStringLiteral("You are about to consider %1 uncounted products as having zero stock.").arg(n);
    // The answer may come after the page is gone; the QPointer is then null and nothing is called.
    QPointer<ClotureInventairePage> vivante(this);
    m_confirmation = ConfirmationDialog::demander(
        this, selon("Confirmation renforcée", "Reinforced confirmation"), selon(texteFr, texteEn),
        selon("Je comprends", "I understand"), selon("Annuler", "Cancel"), [vivante](bool oui) {
            // A refusal needs no clean-up: nothing has started, and the page stays as it was with
            // its button enabled.
            if (oui && vivante)
                vivante->demanderPrincipale();
        });
    m_confirmation->setObjectName(QStringLiteral("closing-reinforced-confirmation"));
    elargirPourLibelle(m_confirmation->boutonConfirmer());
}

void ClotureInventairePage::demanderPrincipale() {
    const ClotureInventaire& c = *m_cloture;
    QPointer<ClotureInventairePage> vivante(this);
    m_confirmation = ConfirmationDialog::demander(
        this, selon("Valider définitivement l’inventaire ?", "Validate inventory permanently?"),
        selon("Cette opération modifiera les stocks et créera les mouvements d’inventaire. Elle ne pourra "
              "pas être "
              "annulée depuis cet écran.",
              "This operation will modify stocks and create inventory movements. It cannot be cancelled from "
              "this "
              "screen."),
        selon("Valider définitivement", "Validate permanently"), selon("Annuler", "Cancel"),
        [vivante](bool oui) {
            if (oui && vivante)
                vivante->valider();
        });
    ConfirmationDialog* d = m_confirmation;
    d->setObjectName(QStringLiteral("closing-main-confirmation"));
    d->boutonConfirmer()->setIcone(G::ValiderCercle);
    elargirPourLibelle(d->boutonConfirmer());
    d->ajouterSeparateur(QStringLiteral("closing-confirmation-divider"));
    d->ajouterLigne(QStringLiteral("closing-confirmation-counted"),
                    selon("Produits comptés : ", "Counted products: ") + QString::number(c.lignesComptees),
                    false);
    d->ajouterLigne(QStringLiteral("closing-confirmation-uncounted"),
                    selon("Non comptés : ", "Not counted: ") + QString::number(c.lignesNonComptees), false);
    d->ajouterLigne(QStringLiteral("closing-confirmation-surpluses"),
                    selon("Excédents : ", "Surpluses: ") + QString::number(c.excedents), false);
    d->ajouterLigne(QStringLiteral("closing-confirmation-shortages"),
                    selon("Manquants : ", "Shortages: ") + QString::number(c.manquants), false);
    // Follows the same condition as the summary, so that hidden values do not show up in the
    // dialog.
    if (c.valeursVisibles)
        d->ajouterLigne(QStringLiteral("closing-confirmation-net"),
                        selon("Valeur nette : ", "Net value: ") + AffichageCloture::montant(c.valeurNette),
                        true);
    // The strategy is listed even when every product was counted and it has nothing to act on.
    d->ajouterLigne(QStringLiteral("closing-confirmation-strategy"),
                    selon("Stratégie : ", "Strategy: ") + AffichageCloture::libelleStrategie(m_strategie),
                    true);
    // The added lines need room under the title and the message: wide enough for the title on
    // one line, and never shorter than what it holds.
    d->setMinimumWidth(560);
    // After the last line has been added, since the size is computed from what the dialog then
    // holds.
    d->adjustSize();
}

void ClotureInventairePage::valider() {
    if (!m_cloture || m_validation)
        return;
    // The review, the text and the strategy are copied before the launch, so that the report
    // prepared afterwards describes what was validated even if the page changes meanwhile.
    const ClotureInventaire validee = *m_cloture;
    const QString observations = m_observations->text();
    const S strategie = m_strategie;
    // A new object for each run, so the counters start from 0. The task holds it too, which keeps
    // it alive if the page is closed before the end.
    m_suivi = std::make_shared<Suivi>();
    const bool lancee = BackgroundTask::lancerUnique<bool>(
        volValidation(), this,
        [&service = m_service, id = m_inventaireId, observations, strategie, suivi = m_suivi] {
            service.confirmerCloture(id, observations, strategie, suivi.get());
            return true;
        },
        [this, validee, observations, strategie](const bool&) {
            m_minuterie->stop();
            setValidation(false);
            MessageBar::show(this, selon("Inventaire validé et stocks régularisés.",
                                         "Inventory validated and stocks adjusted."));
            apresValidation(validee, observations, strategie);
        },
        [this](std::exception_ptr erreur) {
            // Same end as a success for the timer and the bar. Then comes the error, and a new
            // reading shows the state in which the failure left the draft.
            m_minuterie->stop();
            setValidation(false);
            message(BackgroundTask::message(erreur));
            charger();
        });
    // Another validation holds the slot and nothing was launched. The page has not yet entered its
    // validating state, so there is nothing to undo.
    if (!lancee) {
        message(volValidation().message());
        return;
    }
    setValidation(true);
    m_barre->setRange(0, static_cast<int>(std::max<qint64>(validee.totalLignes, 1)));
    m_barre->setValue(0);
    // Writes the text at once; otherwise the bar would show an old or empty one until the timer's
    // first tick, 100 ms later.
    suivreValidation();
    m_minuterie->start();
}

void ClotureInventairePage::suivreValidation() {
    // Before the first reported step the review's line count stands in for the total: with 120
    // lines the text starts at "0 / 120".
    const int total = m_suivi && m_suivi->total() > 0
                          ? m_suivi->total()
                          : static_cast<int>(m_cloture ? m_cloture->totalLignes : 0);
    const int n = m_suivi ? m_suivi->numero() : 0;
    // The range goes first, because QProgressBar ignores a value outside its current range.
    m_barre->setRange(0, std::max(total, 1));
    m_barre->setValue(n);
    m_texteBarre->setText(selon("Validation… ", "Validating… ") + QString::number(n) + QStringLiteral(" / ") +
                          QString::number(total) + selon(" lignes", " lines"));
}

void ClotureInventairePage::apresValidation(const ClotureInventaire& validee, const QString& observations,
                                            StrategieProduitsNonComptes strategie) {
    auto* dialogue =
        new ChoiceDialog(selon("Inventaire validé", "Inventory validated"),
                         selon("Les stocks et les mouvements ont été mis à jour. L’inventaire est "
                               "maintenant en lecture seule.",
                               "Stocks and movements have been updated. The inventory is now read-only."),
                         this);
    dialogue->setObjectName(QStringLiteral("closing-after-validation"));
    // Viewing and sharing both need the right to export reports; without it, the way back is the
    // only choice offered.
    if (m_securite.peut(PermissionsApplication::rapportsExporter)) {
        dialogue->ajouterChoix(QStringLiteral("closing-after-preview"),
                               selon("Voir le rapport", "View report"), ZelvanButton::Genre::Contour,
                               G::Document, static_cast<int>(Choix::apercu));
        dialogue->ajouterChoix(QStringLiteral("closing-after-share"), selon("Partager", "Share"),
                               ZelvanButton::Genre::Contour, std::nullopt, static_cast<int>(Choix::partager));
    }
    dialogue->ajouterChoix(QStringLiteral("closing-after-back"),
                           selon("Retour aux inventaires", "Back to inventories"), ZelvanButton::Genre::Plein,
                           std::nullopt, static_cast<int>(Choix::retour));
    m_apres = dialogue;
    QPointer<ClotureInventairePage> vivante(this);
    // Everything is captured by value: ouvrir() may return before the choice is made, and the
    // references received here would then be dangling.
    dialogue->ouvrir([vivante, validee, observations, strategie](std::optional<int> choix) {
        if (!vivante)
            return;
        // Closed without a choice: the inventory is validated all the same.
        vivante->rapport(choix ? static_cast<Choix>(*choix) : Choix::retour, validee, observations,
                         strategie);
    });
}

// Ends the page in each case, by terminer(true), because the inventory is already validated
// whatever becomes of the report.
void ClotureInventairePage::rapport(Choix choix, const ClotureInventaire& validee,
                                    const QString& observations, StrategieProduitsNonComptes strategie) {
    if (choix == Choix::retour) {
        terminer(true);
        return;
    }
    BackgroundTask::lancer<RapportClotureInventaire>(
        this,
        [&rapports = m_rapports, validee, observations, strategie] {
            return rapports.preparer(validee, observations, strategie);
        },
        [this, choix](const RapportClotureInventaire& document) {
            // Looked up while the page is still in place, since after terminer() the page may no
            // longer have a navigator to find. The QPointer covers the case where the navigator
            // itself goes away.
            QPointer<Navigator> navigateur = Navigator::of(this);
            if (choix == Choix::partager) {
                try {
                    // A failed share is reported and goes no further: the stocks have been
                    // adjusted, so the page closes as it would after a success.
                    m_rapports.partager(document);
                } catch (...) {
                    message(BackgroundTask::message(std::current_exception()));
                }
                terminer(true);
                return;
            }
            // Taken into a local before terminer(), after which the members of this page are no
            // longer touched. The preview gets the service through it.
            InventaireClotureActionsService& rapports = m_rapports;
            terminer(true);
            if (navigateur)
                navigateur->push(new ApercuClotureInventairePage(rapports, document));
        },
        [this](std::exception_ptr erreur) {
            // Without a report there is no preview to open; the message is shown and the page
            // closes as validated.
            message(BackgroundTask::message(erreur));
            terminer(true);
        });
}

} // namespace zelvan
