/*
 * Shows the figures of a running count as a grid of cards, with a row of filter chips below it in
 * the full form. The page hands a computed table to the widget's `afficher`, which turns it into
 * texts and colours, passes them to each card, and rebuilds the grid when the set of cards to show
 * has changed. Clicks go the other way: a card or a chip only emits a signal, and the page answers
 * with another `afficher`. The last table, filter and values flag are kept so that a change of
 * language can replay them.
 */
#include "inventory/ui/tableau_bord_inventaire_widget.h"

#include "ui/layout/card.h"
#include "ui/layout/responsive_grid.h"
#include "ui/layout/surface_en_cache.h"
#include "ui/lists/filter_chips.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

using F = FiltreInventaireTempsReel;
using G = Glyphes::Glyphe;

// The order of the chips. The constructor creates the options and `afficher` renames them by
// walking this same list, so each count lands on its own chip.
const QList<F> filtres{F::tous,      F::comptes,   F::nonComptes, F::ecarts,
                       F::conformes, F::excedents, F::manquants};

// `fromRgb` ignores the alpha of the value and gives an opaque colour; translucency is set
// afterwards where it is wanted.
QColor teinte(QRgb c) {
    return QColor::fromRgb(c);
}

// 0 gives the zero text, exactly 1 the singular one, anything else the plural one.
QString selonNombre(qint64 n, const QString& zero, const QString& un, const QString& plusieurs) {
    if (n == 0)
        return zero;
    if (n == 1)
        return un;
    // The plural text is a bare suffix, so it must start with its own space: 3 with " conformes"
    // gives "3 conformes".
    return QString::number(n) + plusieurs;
}

// The traits of a card that never change; its texts and colour come later through `afficher`.
struct Modele {
    const char* id;
    G glyphe;
    bool barre;
    bool activable;
};

// The position of a row matters: the widget reaches its cards by index (3 is the one whose click
// is connected, 5 and 6 are shown on condition). A row inserted in the middle would shift them
// all. The ids become object names, which `carte` searches.
const QList<Modele> modeles{{"inventory-dashboard-progress", G::Graphique, true, false},
                            {"inventory-dashboard-scans", G::Scanner, false, false},
                            {"inventory-dashboard-discrepancies", G::Attention, false, false},
                            {"inventory-dashboard-not-counted", G::ListeCochee, false, true},
                            {"inventory-dashboard-counted-quantity", G::Boite, false, false},
                            {"inventory-dashboard-unknown-codes", G::AideCercle, false, false},
                            {"inventory-dashboard-net-value", G::Billets, false, false}};

} // namespace

// Lays the card out with empty texts and no colour; nothing meaningful is visible until the first
// `afficher`.
IndicateurInventaireCarte::IndicateurInventaireCarte(const QString& identifiant, Glyphes::Glyphe glyphe,
                                                     bool avecBarre, bool activable, QWidget* parent)
    : QFrame(parent), m_glyphe(glyphe), m_activable(activable) {
    setObjectName(identifiant);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(4);
    auto* entete = new QHBoxLayout;
    entete->setSpacing(8);
    m_icone = new QLabel;
    m_icone->setFixedSize(20, 20);
    entete->addWidget(m_icone, 0, Qt::AlignTop);
    m_titre = new StyledLabel(QString(), StyledLabel::Role::Secondaire);
    m_titre->setTaille(10, QFont::DemiBold);
    m_titre->setWordWrap(true);
    m_titre->setTextFormat(Qt::PlainText);
    entete->addWidget(m_titre, 1);
    v->addLayout(entete);
    m_valeur = new QLabel;
    m_valeur->setTextFormat(Qt::PlainText);
    QFont f = m_valeur->font();
    f.setPointSizeF(20);
    f.setBold(true);
    m_valeur->setFont(f);
    m_valeur->setMinimumWidth(0);
    // The width of the figure is ignored by the layout, so a long amount cannot force the card,
    // and with it the grid, to grow wider.
    m_valeur->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v->addWidget(m_valeur);
    m_detail = new StyledLabel(QString(), StyledLabel::Role::Secondaire);
    m_detail->setTaille(9.5);
    m_detail->setWordWrap(true);
    m_detail->setTextFormat(Qt::PlainText);
    v->addWidget(m_detail);
    if (avecBarre) {
        m_barre = new QProgressBar;
        // A thousand steps let the bar move by a tenth of a percent.
        m_barre->setRange(0, 1000);
        m_barre->setTextVisible(false);
        m_barre->setFixedHeight(6);
        v->addWidget(m_barre);
    }
    v->addStretch(1);
    // Without a focus policy the card takes no keyboard focus, so cards with no action are skipped
    // by Tab and do not get the focus border.
    if (m_activable) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
}

void IndicateurInventaireCarte::afficher(const QString& titre, const QString& valeur, const QString& detail,
                                         const QColor& couleur, double part) {
    // A count changes a figure or two: the cards whose figures stay are left as they are,
    // neither restyled nor laid out again.
    if (m_rempli && couleur == m_couleur && part == m_part && titre == m_titre->text() &&
        valeur == m_valeur->text() && detail == m_detail->text())
        return;
    // Makes sure the first call fills the card whatever values it brings; from then on, identical
    // values return above.
    m_rempli = true;
    m_part = part;
    // Compared before `m_couleur` is overwritten, otherwise the colour would seem unchanged every
    // time.
    const bool memeCouleur = couleur == m_couleur;
    m_couleur = couleur;
    m_titre->setText(titre);
    m_valeur->setText(valeur);
    m_detail->setText(detail);
    // The icon is a picture drawn in the card's colour, so a new colour needs a new pixmap. The
    // null test covers a first call whose colour equals the initial invalid one.
    if (!memeCouleur || m_icone->pixmap().isNull()) {
        QPalette p = m_valeur->palette();
        p.setColor(QPalette::WindowText, couleur);
        m_valeur->setPalette(p);
        m_icone->setPixmap(Glyphes::pixmap(m_glyphe, couleur, 20));
    }
    if (m_barre) {
        // `part` is a fraction from 0 to 1: 0.457 sets the bar to 457 out of 1000.
        m_barre->setValue(static_cast<int>(std::lround(part * 1000)));
        const QString style =
            QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: "
                           "%1; } QProgressBar::chunk { border-radius: 3px; background: %2; }")
                .arg(couleur.lighter(185).name(), couleur.name());
        // The same sheet set again would polish the bar again at every count.
        if (style != m_barre->styleSheet())
            m_barre->setStyleSheet(style);
    }
    // The card is what takes the focus, not its labels, so it carries their texts for assistive
    // tools.
    setAccessibleName(titre);
    setAccessibleDescription(valeur + QStringLiteral(" · ") + detail);
    // The background and border are painted from `m_couleur`, which no child label repaints.
    update();
}

QString IndicateurInventaireCarte::titre() const {
    return m_titre->text();
}
QString IndicateurInventaireCarte::valeur() const {
    return m_valeur->text();
}
QString IndicateurInventaireCarte::detail() const {
    return m_detail->text();
}

// Paints the background beneath the child labels. Before a colour is given, the theme's primary
// and divider colours stand in for the tint and the border.
void IndicateurInventaireCarte::paintEvent(QPaintEvent*) {
    QColor fond = m_couleur.isValid() ? m_couleur : teinte(ModuleTheme::primary);
    fond.setAlpha(22);
    QColor bord = m_couleur.isValid() ? m_couleur : teinte(ModuleTheme::divider);
    const bool focus = hasFocus();
    bord.setAlpha(focus ? 255 : 70);
    // Depends on the colour, the focus and the size. Anything else it came to use would have to
    // join the cache key below, or a picture drawn for another state would be reused.
    const auto dessiner = [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(bord, focus ? 2 : 1));
        p.setBrush(teinte(ModuleTheme::surface));
        // Inset by 1 px because the pen is centred on the outline: the 2 px focus border spreads 1
        // px outwards and would otherwise be cut off. The opaque surface goes first, so the faint
        // tint lies over it and not over whatever is behind the card.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
        p.setBrush(fond);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    };
    QPainter p(this);
    // Drawn once per size, colour and focus, then copied: the dashboard's cards are painted again
    // whenever anything above the lines changes.
    peindreDepuisCache(p, *this,
                       QStringLiteral("zelvan-indicateur-%1-%2")
                           .arg(m_couleur.isValid() ? m_couleur.rgba() : 0u, 0, 16)
                           .arg(focus ? 1 : 0),
                       1'000'000, dessiner);
}

// Releasing outside the card cancels the click. The base handler still runs after the signal, so a
// slot must not delete the card directly.
void IndicateurInventaireCarte::mouseReleaseEvent(QMouseEvent* event) {
    if (m_activable && rect().contains(event->position().toPoint()))
        emit active();
    QFrame::mouseReleaseEvent(event);
}

// A key that triggers the action stops here; the others go to the base class, which lets them
// travel on to the parent.
void IndicateurInventaireCarte::keyPressEvent(QKeyEvent* event) {
    if (m_activable &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit active();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Creates every card once, for the widget's whole life; later updates only choose which of them
// the grid holds.
TableauBordInventaireWidget::TableauBordInventaireWidget(bool compact, QWidget* parent)
    : QWidget(parent), m_compact(compact) {
    setObjectName(compact ? QStringLiteral("inventory-dashboard-compact")
                          : QStringLiteral("inventory-dashboard"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    m_vide = new Card;
    m_vide->setObjectName(QStringLiteral("inventory-dashboard-empty"));
    m_vide->setCouleurs(teinte(ModuleTheme::surface), teinte(ModuleTheme::divider));
    m_vide->contenu()->setContentsMargins(16, 14, 16, 14);
    m_texteVide = new StyledLabel(QString(), StyledLabel::Role::Secondaire);
    m_texteVide->setObjectName(QStringLiteral("inventory-dashboard-empty-text"));
    m_vide->contenu()->addWidget(m_texteVide);
    // Stays at index 0 of the layout; `reconstruireGrille` relies on it when it inserts the grid
    // at index 1, above the chips.
    m_layout->addWidget(m_vide);
    for (const Modele& m : modeles) {
        auto* c =
            new IndicateurInventaireCarte(QString::fromLatin1(m.id), m.glyphe, m.barre, m.activable, this);
        // A card outside the grid has no layout to place it and would appear over the top left
        // corner along with the widget.
        c->hide();
        m_toutes << c;
    }
    connect(m_toutes[3], &IndicateurInventaireCarte::active, this,
            [this] { emit filtreChoisi(F::nonComptes); });
    // In the compact form `m_chips` and `m_defilementChips` stay null, so their users must test
    // for it.
    if (!m_compact) {
        m_chips = new FilterChips(QStringLiteral("inventory-filter-"));
        m_chips->setObjectName(QStringLiteral("inventory-filters"));
        QList<QPair<QString, QVariant>> options;
        for (F f : filtres)
            options << qMakePair(libelleFiltre(f) + QStringLiteral(" (0)"), QVariant(static_cast<int>(f)));
        m_chips->setOptions(options);
        // The chip carries the filter as an int, cast back here. `m_filtre` is left alone: it
        // changes when the page calls `afficher` with the new filter.
        connect(m_chips, &FilterChips::valeurChoisie, this,
                [this](const QVariant& v) { emit filtreChoisi(static_cast<F>(v.toInt())); });
        // The seven chips are wider than a narrow page: they scroll sideways rather than
        // hold the dashboard wider than its place.
        m_defilementChips = new QScrollArea;
        m_defilementChips->setObjectName(QStringLiteral("inventory-filters-scroll"));
        m_defilementChips->setFrameShape(QFrame::NoFrame);
        m_defilementChips->setWidgetResizable(true);
        m_defilementChips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_defilementChips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_defilementChips->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_defilementChips->setWidget(m_chips);
        m_defilementChips->viewport()->setAutoFillBackground(false);
        // Must come after `setWidget`, which turns the background filling of its widget on.
        m_chips->setAutoFillBackground(false);
        // The height is fixed, so a horizontal scroll bar takes its room from inside it; the 14 px
        // are spare height for that.
        m_defilementChips->setFixedHeight(m_chips->sizeHint().height() + 14);
        m_layout->addWidget(m_defilementChips);
    }
    // An empty table shows the empty message and builds the first grid, so `m_grille` is set once
    // the constructor ends.
    afficher({}, false, F::tous);
}

QString TableauBordInventaireWidget::libelleFiltre(FiltreInventaireTempsReel filtre) {
    switch (filtre) {
    case F::tous:
        return Page::selon("Tous", "All");
    case F::comptes:
        return Page::selon("Comptés", "Counted");
    case F::nonComptes:
        return Page::selon("Non comptés", "Not counted");
    case F::ecarts:
        return Page::selon("Écarts", "Discrepancies");
    case F::conformes:
        return Page::selon("Conformes", "Matching");
    case F::excedents:
        return Page::selon("Excédents", "Surpluses");
    // Leaves the switch for the final return, so every path returns a text while the switch,
    // having no default, lets the compiler point out a filter added later.
    case F::manquants:
        break;
    }
    return Page::selon("Manquants", "Shortages");
}

// Replays the stored state. The cards' own comparison then limits the work to those whose texts
// differ in the new language.
void TableauBordInventaireWidget::retraduire() {
    afficher(m_tableau, m_afficherValeurs, m_filtre);
}

// `m_affichees` keeps the cards of the hidden grid even when the table has no lines, hence the
// test on the total.
QList<IndicateurInventaireCarte*> TableauBordInventaireWidget::cartesAffichees() const {
    return m_tableau.totalLignes == 0 ? QList<IndicateurInventaireCarte*>{} : m_affichees;
}

// Searches all the cards, including those not currently shown; an unknown id gives null.
IndicateurInventaireCarte* TableauBordInventaireWidget::carte(const QString& identifiant) const {
    for (auto* c : m_toutes)
        if (c->objectName() == identifiant)
            return c;
    return nullptr;
}

QLabel* TableauBordInventaireWidget::messageVide() const {
    return m_texteVide;
}

void TableauBordInventaireWidget::afficher(const TableauBordInventaire& t, bool afficherValeurs,
                                           FiltreInventaireTempsReel filtre) {
    // Kept for `retraduire`, which passes this very member back in; assigning it to itself is
    // harmless.
    m_tableau = t;
    m_afficherValeurs = afficherValeurs;
    m_filtre = filtre;
    const bool fr = Page::francais();
    m_texteVide->setText(Page::selon("Aucun produit à inventorier.", "No products to inventory."));
    const bool vide = t.totalLignes == 0;
    m_vide->setVisible(vide);

    const QColor bleu = teinte(ModuleTheme::information);
    const QColor orange = teinte(ModuleTheme::warning);
    const QColor vert = teinte(ModuleTheme::success);
    const QColor rouge = teinte(ModuleTheme::error);
    // The progress is a percentage, the bar wants a fraction: 45.7 gives 0.457 for the bar, while
    // the text is rounded to "46 %".
    const double part = t.progressionBornee() / 100.0;
    m_toutes[0]->afficher(Page::selon("Progression", "Progress"),
                          QString::number(std::lround(t.progressionBornee())) + QStringLiteral(" %"),
                          QString::number(t.lignesComptees) + QStringLiteral(" / ") +
                              QString::number(t.totalLignes),
                          bleu, part);
    m_toutes[1]->afficher(
        QStringLiteral("Scans"), QString::number(t.scans.nombreScansReussis),
        QString::number(t.scans.nombreProduitsDistincts) + Page::selon(" distincts · ", " distinct · ") +
            QString::number(t.scans.nombreDoublonsIgnores) + Page::selon(" ignorés", " ignored"),
        bleu);
    m_toutes[2]->afficher(Page::selon("Écarts", "Discrepancies"), QString::number(t.ecarts),
                          QString::number(t.excedents) + Page::selon(" excédents · ", " surpluses · ") +
                              QString::number(t.manquants) + Page::selon(" manquants", " shortages"),
                          t.ecarts == 0 ? vert : orange);
    // The figure counts the lines still to do, but the detail counts the matching ones.
    m_toutes[3]->afficher(Page::selon("Non comptés", "Not counted"), QString::number(t.lignesNonComptees),
                          fr ? selonNombre(t.conformes, QStringLiteral("Aucun conforme"),
                                           QStringLiteral("1 conforme"), QStringLiteral(" conformes"))
                             : selonNombre(t.conformes, QStringLiteral("None compliant"),
                                           QStringLiteral("1 compliant"), QStringLiteral(" compliant")),
                          orange);
    m_toutes[4]->afficher(
        Page::selon("Quantité comptée", "Counted quantity"), formaterQuantiteInventaire(t.totalPhysique),
        Page::selon("Théorique : ", "Expected: ") + formaterQuantiteInventaire(t.totalTheorique), bleu);
    // Filled even when it will not be shown, so its figures are already current when the card
    // joins the grid.
    m_toutes[5]->afficher(Page::selon("Codes inconnus", "Unknown codes"),
                          QString::number(t.scans.nombreCodesInconnus),
                          Page::selon("À identifier", "To identify"), rouge);
    // The signs before the surplus and shortage amounts are written here, not taken from the
    // values. A net value of exactly zero is green.
    m_toutes[6]->afficher(Page::selon("Valeur nette des écarts", "Net discrepancy value"),
                          formaterMontantInventaire(t.valeurNette) + QStringLiteral(" FCFA"),
                          QStringLiteral("+") + formaterMontantInventaire(t.valeurExcedents) +
                              QStringLiteral(" · -") + formaterMontantInventaire(t.valeurManquants),
                          t.valeurNette >= 0 ? vert : rouge);

    // Four cards are common to both forms. In the full form, with 2 unknown codes and the values
    // hidden, the fifth and sixth join them and the net value stays out.
    QList<IndicateurInventaireCarte*> montrees{m_toutes[0], m_toutes[1], m_toutes[2], m_toutes[3]};
    if (!m_compact) {
        montrees << m_toutes[4];
        if (t.scans.nombreCodesInconnus > 0)
            montrees << m_toutes[5];
        if (afficherValeurs)
            montrees << m_toutes[6];
    }
    // Compares the cards themselves and their order, not their figures, so an ordinary count
    // updates texts without touching the grid.
    if (montrees != m_affichees || !m_grille)
        reconstruireGrille(montrees);
    m_grille->setVisible(!vide);

    if (m_chips) {
        QStringList libelles;
        for (F f : filtres)
            libelles << libelleFiltre(f) + QStringLiteral(" (") + QString::number(t.nombre(f)) +
                            QStringLiteral(")");
        // Matched to the options by position, so this list must follow `filtres` as the options
        // did.
        m_chips->setLibelles(libelles);
        m_chips->setValeur(static_cast<int>(filtre));
        m_defilementChips->setVisible(!vide);
    }
}

void TableauBordInventaireWidget::reconstruireGrille(const QList<IndicateurInventaireCarte*>& cartes) {
    // The grid lays out every cell it holds: a change of the cards shown gets a new grid.
    for (auto* c : m_toutes) {
        c->hide();
        // Takes the cards out of the old grid before it is deleted; as its children they would be
        // destroyed with it, leaving dangling pointers in `m_toutes`.
        c->setParent(this);
    }
    auto* ancienne = m_grille;
    // Each pair is a minimum width and its number of columns, widest first: 700 px misses 900 but
    // reaches 520, so it gets three.
    const QList<ResponsiveGrid::Palier> paliers =
        m_compact ? QList<ResponsiveGrid::Palier>{{0, 2}}
                  : QList<ResponsiveGrid::Palier>{{900, 4}, {520, 3}, {0, 2}};
    m_grille = new ResponsiveGrid(paliers, m_compact ? 132 : 150, 10);
    m_grille->setObjectName(QStringLiteral("inventory-dashboard-grid"));
    for (auto* c : cartes) {
        m_grille->ajouter(c);
        // Undoes the hiding above for the chosen cards; the others stay hidden, held by this
        // widget.
        c->show();
    }
    // The old grid, if there is one, is pushed to index 2 until it is removed just below.
    m_layout->insertWidget(1, m_grille);
    if (ancienne) {
        m_layout->removeWidget(ancienne);
        // The deletion waits for the event loop, so the old grid is not destroyed in the middle of
        // a call that may have come from an event.
        ancienne->deleteLater();
    }
    // Recorded for the next `afficher`, which rebuilds only if its choice differs from this list.
    m_affichees = cartes;
}

} // namespace zelvan
