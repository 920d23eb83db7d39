/*
 * Shows the figures and charts of one date range, compared with the period before it, and exports
 * them to Excel or PDF. A load reads the comparison, the series and the currency in one background
 * task, stores them together with the range they belong to, then rebuilds the content from that
 * stored state. The selection (`m_periode`, `m_plage`) is kept apart from what was last loaded
 * (`m_periodeChargee`, `m_plageChargee`); exports and chart retries work from the loaded side.
 * `reconstruire` replaces the whole content, while a series toggle refills the chart already on
 * screen as long as its series version is current. Nothing is read before `demarrer` has found the
 * three rights granted.
 */
#include "finance/ui/tableau_financier_page.h"

#include "core/app_settings_service.h"
#include "finance/tableau_financier_excel_service.h"
#include "finance/tableau_financier_pdf_service.h"
#include "finance/tableau_financier_service.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/selecteur_plage_dates.h"
#include "ui/layout/card.h"
#include "ui/layout/expandable_section.h"
#include "ui/layout/responsive_grid.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/vol_unique.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QColor>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

// Blue and grey also stand for the current and the previous period, in the bars of the comparison
// chart and in its separately drawn legend: change both uses together.
const QColor bleu(0x15, 0x65, 0xC0);
const QColor vert(0x2E, 0x7D, 0x32);
const QColor rouge(0xC6, 0x28, 0x28);
const QColor orange(0xEF, 0x6C, 0x00);
const QColor gris(0x75, 0x75, 0x75);
const QColor grisClair(0xB0, 0xBE, 0xC5);

// Turns a day into its local midnight. The end of a range goes through here as well, so 1 to 31
// March is sent as 1 March 00:00 and 31 March 00:00, not as the last moment of the 31st.
QDateTime minuit(const QDate& d) {
    return QDateTime(d, QTime(0, 0), Qt::LocalTime);
}

// Replaces NaN and the infinities by 0. A single infinite value would otherwise reach the chart
// points, the minimum and maximum of the axis and the totals built from them.
double fini(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// Plain text is forced so that an error message or a label holding markup is shown as written. The
// default colour is invalid, which leaves the palette untouched. The label has no parent yet: the
// layout it is added to gives it one.
QLabel* libelle(const QString& texte, int taille = 10, bool gras = false, const QColor& couleur = QColor()) {
    auto* l = new QLabel(texte);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSize(taille);
    f.setBold(gras);
    l->setFont(f);
    if (couleur.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, couleur);
        l->setPalette(p);
    }
    return l;
}

// Mixes 12 % of the colour with 88 % of white, channel by channel. The red channel of `bleu`,
// 0x15, becomes 0.082 × 0.12 + 0.88 = 0.89, about 227 of 255, so even a dark colour gives a pale
// background.
QColor teinte(const QColor& c) {
    return QColor::fromRgbF(c.redF() * 0.12 + 0.88, c.greenF() * 0.12 + 0.88, c.blueF() * 0.12 + 0.88);
}

// The flights of the two exports: one of each kind at a time in the whole program.
const VolUnique& volExcel() {
    // Built on the first call and kept until the program ends, so the same object can serve both
    // the launch and the message shown when that launch is refused.
    static const VolUnique v{QStringLiteral("export_tableau_financier_excel"),
                             QStringLiteral("Un export Excel du tableau financier est déjà en cours."),
                             QStringLiteral("A financial dashboard Excel export is already running.")};
    return v;
}
// Its identifier differs from the Excel one, so a PDF export does not block an Excel export.
const VolUnique& volPdf() {
    static const VolUnique v{QStringLiteral("export_tableau_financier_pdf"),
                             QStringLiteral("Un export PDF du tableau financier est déjà en cours."),
                             QStringLiteral("A financial dashboard PDF export is already running.")};
    return v;
}

// One indicator card: its badge, title, value, variation and, when it opens a page, a chevron;
// the whole card answers a click, Space or Enter then.
class CarteIndicateur : public Card {
public:
    CarteIndicateur(const QString& titre, const QString& valeur, Glyphes::Glyphe glyphe,
                    const QColor& couleur, const std::optional<VariationFinanciere>& variation,
                    std::function<void()> action)
        : m_action(std::move(action)) {
        setObjectName(QStringLiteral("finance-card"));
        setAccessibleName(titre);
        setAccessibleDescription(valeur);
        setCouleurs(Qt::white, QColor(0xE0, 0xE0, 0xE0));
        auto* ligne = new QHBoxLayout;
        ligne->setSpacing(10);
        auto* pastille = new QLabel;
        pastille->setPixmap(Glyphes::pastille(glyphe, couleur, teinte(couleur), 36));
        ligne->addWidget(pastille, 0, Qt::AlignTop);
        auto* textes = new QVBoxLayout;
        textes->setSpacing(2);
        auto* t = libelle(titre, 9, false, QColor(0x45, 0x5A, 0x64));
        // At most two lines of the font plus 2 pixels: with a line spacing of 15 the limit is 32.
        // A longer title is cut instead of stretching the card, and the value below follows the
        // same rule.
        t->setMaximumHeight(t->fontMetrics().lineSpacing() * 2 + 2);
        textes->addWidget(t);
        auto* v = libelle(valeur, 12, true, couleur);
        v->setObjectName(QStringLiteral("finance-card-value"));
        v->setMaximumHeight(v->fontMetrics().lineSpacing() * 2 + 2);
        textes->addWidget(v);
        if (variation) {
            // The colour comes from the judgement and the arrow in the badge text from the
            // direction. They are separate fields, so a rise is not green by itself; an evaluation
            // outside the three tested ones falls back to grey.
            const QColor c = variation->evaluation == EvaluationFinanciere::amelioration  ? vert
                             : variation->evaluation == EvaluationFinanciere::degradation ? rouge
                             : variation->evaluation == EvaluationFinanciere::neutre      ? bleu
                                                                                          : gris;
            auto* badge = libelle(TableauFinancierPage::texteBadge(*variation), 8, true, c);
            badge->setObjectName(QStringLiteral("finance-card-badge"));
            // `libelle` turns wrapping on; the badge has to undo it to stay on one line, since its
            // width is held to the size of its text.
            badge->setWordWrap(false);
            badge->setStyleSheet(
                QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 1px 6px; }")
                    .arg(teinte(c).name()));
            badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            textes->addWidget(badge, 0, Qt::AlignLeft);
        }
        textes->addStretch(1);
        ligne->addLayout(textes, 1);
        // Without an action the card gets no chevron, no hand cursor and no keyboard focus, so it
        // is passed over when tabbing through the page.
        if (m_action) {
            auto* chevron = new QLabel;
            chevron->setPixmap(Glyphes::pixmap(Glyphes::Glyphe::Chevron, gris, 16));
            ligne->addWidget(chevron, 0, Qt::AlignVCenter);
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
        contenu()->addLayout(ligne);
    }
    bool actionnable() const { return static_cast<bool>(m_action); }
    // Does nothing on a card without an action, which is why the mouse handler may call it
    // unconditionally.
    void activer() {
        if (m_action) {
            m_action();
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Releasing the button outside the card cancels the click, as on an ordinary push button.
        if (rect().contains(e->position().toPoint())) {
            activer();
        }
        Card::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // A handled key returns without reaching the base class, so the event stays accepted and
        // does not travel on to the parents. On a card without an action the same keys take the
        // normal route.
        if (m_action &&
            (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            activer();
            return;
        }
        Card::keyPressEvent(e);
    }

private:
    std::function<void()> m_action;
};

QWidget* grille(const QList<QWidget*>& cartes) {
    auto* g = new ResponsiveGrid({{700, 3}, {430, 2}, {0, 1}}, 104, 9);
    g->setObjectName(QStringLiteral("finance-card-grid"));
    for (QWidget* c : cartes) {
        g->ajouter(c);
    }
    return g;
}

QLabel* titreSection(const QString& texte) {
    auto* l = libelle(texte, 12, true);
    l->setAccessibleName(texte);
    return l;
}

// Five labels on the left axis from the range of `valeurs` (0 always in it), each made unique
// by invisible spaces when two short amounts read the same; the axis's former labels go.
void remplirAxeMontants(QCategoryAxis* axe, double min, double max) {
    // Zero is forced into the range, so amounts from 300 to 900 are drawn over 0 to 900 and an
    // entirely negative range still ends at 0.
    min = std::min(0.0, min);
    max = std::max(0.0, max);
    // With no span, as when the amounts are all zero, `log10` below would receive 0 and give minus
    // infinity. The span of 1 set here leads to a step of 0.5 and the values 0, 0.5 and 1.
    if (max - min < 1e-9) {
        max = min + 1;
    }
    // A round step (1, 2 or 5 times a power of ten) giving about four intervals, 0 on a line.
    const double brut = (max - min) / 4;
    // The largest power of ten not above the raw step. The raw step is then between 1 and 10 times
    // this power, so the factor 10 in the loop below is a last resort that is large enough.
    const double puissance = std::pow(10.0, std::floor(std::log10(brut)));
    double pas = puissance;
    // For 0 to 1 300 000 the raw step is 325 000 and the power 100 000. Factors 1 and 2 fall short
    // and 5 gives 500 000, so the axis runs from 0 to 1 500 000 with four values on it.
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        pas = m * puissance;
        if (pas >= brut) {
            break;
        }
    }
    // Both ends are moved outwards to a multiple of the step, which is what puts 0 on a line. For
    // -120 to 300 the step is 200, and the axis goes from -200 to 400.
    const double debut = std::floor(min / pas) * pas;
    const double fin = std::ceil(max / pas) * pas;
    QStringList vus;
    QList<double> valeurs;
    // Adding the step repeatedly gathers rounding errors, so the last value may land slightly
    // above `fin`. The half step of tolerance keeps that label without letting another one in.
    for (double v = debut; v <= fin + pas / 2; v += pas) {
        // The same rounding can leave a tiny remainder where 0 is meant; anything nearer to 0 than
        // half a step is labelled as 0 exactly.
        QString texte = ReglesPeriodeFinanciere::montantCourt(std::fabs(v) < pas / 2 ? 0.0 : v);
        // `QCategoryAxis` knows a category by its label and ignores a second one with the same
        // text, which would cost a line of the grid. The loop adds one zero-width space at a time,
        // so a third equal text gets two.
        while (vus.contains(texte)) {
            texte += QChar(0x200B);
        }
        vus << texte;
        valeurs << v;
    }
    // The same labels over the same range: the axis stays as it is, and the chart is not laid
    // out again.
    if (axe->min() == debut && axe->max() == fin && axe->categoriesLabels() == vus) {
        return;
    }
    // The former labels must go first: a new label equal to an old one would be ignored and would
    // keep its old position.
    for (const QString& ancien : axe->categoriesLabels()) {
        axe->remove(ancien);
    }
    axe->setRange(debut, fin);
    axe->setStartValue(debut);
    // The values must be appended in rising order, since the axis refuses a category that does not
    // end above the one before it.
    for (qsizetype i = 0; i < vus.size(); ++i) {
        axe->append(vus[i], valeurs[i]);
    }
}

// Labels are placed on their value instead of in the middle of their category, so that they line
// up with the grid lines. The axis has no owner until the caller adds it to its chart.
QCategoryAxis* axeMontants(double min, double max) {
    auto* axe = new QCategoryAxis;
    axe->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    QFont f = axe->labelsFont();
    f.setPointSize(9);
    axe->setLabelsFont(f);
    axe->setGridLineVisible(true);
    axe->setLinePenColor(grisClair);
    remplirAxeMontants(axe, min, max);
    return axe;
}

// The chart view of the page: no title, no legend, no margins to speak of, keyboard
// browsing of its points (Left and Right) with the point's text as a tooltip.
class VueGraphique : public QChartView {
public:
    using Texte = std::function<QString(int)>;
    // `points` is the number of stops the arrow keys can reach, which is not always the number of
    // horizontal positions: the comparison chart passes one stop per bar. `texte` receives an
    // index from 0 to `points - 1`.
    VueGraphique(QChart* chart, int points, Texte texte)
        : QChartView(chart), m_points(points), m_texte(std::move(texte)) {
        setRenderHint(QPainter::Antialiasing);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(230);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (m_points > 0 && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
            // Browsing stops at both ends instead of wrapping: with ten stops, Right on index 9
            // stays on 9 and shows its text again.
            m_courant = std::clamp(m_courant + (e->key() == Qt::Key_Right ? 1 : -1), 0, m_points - 1);
            montrer();
            return;
        }
        QChartView::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        QChartView::focusInEvent(e);
        // Taking the focus shows the last point browsed, the first one at the start. With no point
        // at all the text function is not called, as there would be no valid index to give it.
        if (m_points > 0) {
            m_courant = std::clamp(m_courant, 0, m_points - 1);
            montrer();
        }
    }

private:
    // The text is also set as the view's tooltip, so it remains there after the pop-up fades. An
    // empty text hides the pop-up.
    void montrer() {
        const QString t = m_texte(m_courant);
        setToolTip(t);
        QToolTip::showText(mapToGlobal(rect().center()), t, this);
    }
    int m_points;
    Texte m_texte;
    int m_courant = 0;
};

} // namespace

// The evolution chart on screen and what it draws: a chip toggle fills its series again in
// place instead of building another chart. Its callbacks hold it weakly.
struct TableauFinancierPage::Evolution {
    // These pointers become null by themselves when Qt destroys the chart, so this structure may
    // outlive its widgets without pointing at freed objects.
    QPointer<QChartView> vue;
    QPointer<QCategoryAxis> axeY;
    QList<QPointer<QAreaSeries>> aires;
    // A copy of the series drawn: the page's may be replaced while the chart is on screen.
    std::shared_ptr<const SerieFinanciereResultat> donnees;
    // The selection as last drawn. The hover and keyboard texts read it here, so they name the
    // lines that are on screen.
    QList<SerieGraphique> series;
    // The value of `m_versionSerie` at drawing time. A difference means newer data has arrived and
    // the chart has to be built again instead of refilled.
    quint64 version = 0;
};

// What one background load brings back. Either `serie` or `erreurSerie` is set, not both. A
// failure of the comparison or the currency leaves no such result: it goes to the error callback
// of the load.
struct TableauFinancierPage::Chargement {
    ComparaisonFinanciere comparaison;
    std::optional<SerieFinanciereResultat> serie;
    std::exception_ptr erreurSerie;
    QString devise;
};

// Builds the fixed frame and starts with the current month selected. The order matters near the
// end: the first application of the texts calls `reconstruire`, which uses the action buttons, the
// ring timer, the chips, the range label and `m_zone`, so they all have to exist by then.
TableauFinancierPage::TableauFinancierPage(Services services, Ouvertures ouvertures, const QDate& aujourdhui,
                                           QWidget* parent)
    : Page(parent), m_services(services), m_ouvertures(std::move(ouvertures)), m_aujourdhui(aujourdhui) {
    setObjectName(QStringLiteral("financial-dashboard-page"));
    m_plage = ReglesPeriodeFinanciere::plagePeriode(PeriodeFinanciere::mois, m_aujourdhui);
    m_plageChargee = m_plage;

    m_cadre = new ZelvanModuleScaffold;
    // The frame under its guards before anything fills it: each part then joins the styled tree
    // once, instead of the whole tree being restyled each time it moves under a new parent.
    // Outermost first; the page's content exists only for a user who holds all three.
    QWidget* garde = m_cadre;
    // Each turn wraps the guard made before it, so the last name listed is the outermost guard.
    // `demarrer` tests the same three rights; a change here needs the same change there.
    for (const char* droit : {"finances.valeur_stock", "finances.benefices", "finances.statistiques"}) {
        garde = new PermissionGuard(QString::fromLatin1(droit), garde, m_services.securite);
    }
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->addWidget(garde);
    // The actions are created without a text. `majActions` gives them their tooltip and accessible
    // name, which depend on the language and on whether an export is running.
    m_boutonExcel = m_cadre->addAction(QStringLiteral("finance-export-excel"),
                                       Glyphes::icone(Glyphes::Glyphe::ListeCochee, QColor(0x1B, 0x1B, 0x1F)),
                                       QString(), [this] { exporterExcel(); });
    m_boutonPdf = m_cadre->addAction(QStringLiteral("finance-export-pdf"),
                                     Glyphes::icone(Glyphes::Glyphe::Document, QColor(0x1B, 0x1B, 0x1F)),
                                     QString(), [this] { exporterPdf(); });
    m_boutonActualiser =
        m_cadre->addAction(QStringLiteral("finance-refresh"),
                           Glyphes::icone(Glyphes::Glyphe::Actualiser, QColor(0x1B, 0x1B, 0x1F)), QString(),
                           [this] { charger(); });
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, [this] { charger(); });
    // The busy exports turn a ring in place of their icon.
    m_anneau = new QTimer(this);
    // One timer turns both rings. Each tick of 60 ms adds 30 degrees, so a full turn takes 12
    // ticks, about 0.7 seconds.
    m_anneau->setInterval(60);
    connect(m_anneau, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        QPixmap p(40, 40);
        p.fill(Qt::transparent);
        QPainter peintre(&p);
        peintre.setRenderHint(QPainter::Antialiasing);
        CircularProgress::dessiner(peintre, QRectF(6, 6, 28, 28), bleu, m_angle);
        // The painter has to release the pixmap before the pixmap is copied into an icon.
        peintre.end();
        for (QToolButton* b : {m_boutonExcel, m_boutonPdf}) {
            // An idle button is skipped and keeps the icon `majActions` gave it, even while the
            // other export is running.
            if ((b == m_boutonExcel && m_exportExcel) || (b == m_boutonPdf && m_exportPdf)) {
                b->setIcon(QIcon(p));
            }
        }
    });

    auto* defilement = new QScrollArea;
    defilement->setObjectName(QStringLiteral("finance-scroll"));
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* colonne = new QWidget;
    defilement->setWidget(colonne);
    m_cadre->setBody(defilement);
    auto* layout = new QVBoxLayout(colonne);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(10);
    m_chips = new FilterChips(QStringLiteral("finance-period-"));
    m_chips->setObjectName(QStringLiteral("finance-period-chips"));
    layout->addWidget(m_chips);
    auto* ligneIntervalle = new QHBoxLayout;
    auto* icone = new QLabel;
    icone->setPixmap(Glyphes::pixmap(Glyphes::Glyphe::Calendrier, gris, 18));
    ligneIntervalle->addWidget(icone);
    m_texteIntervalle = libelle(QString(), 10, true);
    m_texteIntervalle->setObjectName(QStringLiteral("finance-range"));
    ligneIntervalle->addWidget(m_texteIntervalle, 1);
    layout->addLayout(ligneIntervalle);
    m_zone = new QVBoxLayout;
    m_zone->setSpacing(0);
    layout->addLayout(m_zone);
    layout->addStretch(1);
    connect(m_chips, &FilterChips::valeurChoisie, this,
            [this](const QVariant& v) { selectionnerPeriode(static_cast<PeriodeFinanciere>(v.toInt())); });

    // Applies the texts once (the chips and the empty content are built there).
    connectRetranslation();
    // The first load starts when the guarded content first shows.
    QTimer::singleShot(0, this, [this] { demarrer(); });
}

TableauFinancierPage::~TableauFinancierPage() = default;

// Null whenever no trend chart is on screen: during a load, after an error, or when the series
// holds no activity.
QChartView* TableauFinancierPage::graphiqueEvolution() const {
    return m_vueEvolution.data();
}

QChartView* TableauFinancierPage::graphiqueComparaison() const {
    return m_vueComparaison.data();
}

// Lets the first load through once the rights are there. A refusal leaves `m_demarre` false, so a
// later refresh comes back here and tests the rights again.
void TableauFinancierPage::demarrer() {
    if (m_demarre) {
        return;
    }
    // Under a refused guard nothing is read: the guards' refusal is all the user sees.
    for (const char* droit : {"finances.statistiques", "finances.benefices", "finances.valeur_stock"}) {
        if (!m_services.securite.peut(QString::fromLatin1(droit))) {
            return;
        }
    }
    // Must be set before the call: `charger` hands over to this method while the flag is false, so
    // the two would otherwise call each other without end.
    m_demarre = true;
    charger();
}

// Applies the current language to everything. The chips come first because their options carry the
// texts, and the content is rebuilt last because its labels are fixed when they are created. The
// figures in memory are reused; nothing is read again.
void TableauFinancierPage::retranslate() {
    const bool fr = francais();
    m_cadre->setTitle(selon("Tableau financier", "Financial dashboard"));
    QList<QPair<QString, QVariant>> options;
    for (const PeriodeFinanciere p : periodesFinancieres) {
        options.append({ReglesPeriodeFinanciere::libelle(p, fr), static_cast<int>(p)});
    }
    m_chips->setOptions(options);
    for (const PeriodeFinanciere p : periodesFinancieres) {
        // A chip is named only if it is found for that value, since the lookup can return null.
        if (QPushButton* chip = m_chips->chip(static_cast<int>(p))) {
            chip->setAccessibleName(ReglesPeriodeFinanciere::libelle(p, fr));
        }
    }
    reconstruire();
}

void TableauFinancierPage::charger() {
    // A single load runs at a time: a second F5 during a load is dropped, not queued. Before the
    // first start the call goes through `demarrer`, which comes back here if the rights allow it.
    if (m_chargement || !m_demarre) {
        if (!m_demarre) {
            demarrer();
        }
        return;
    }
    // The flags are set and the old errors removed before the rebuild, because `reconstruire` and
    // `majActions` read them to show the ring and to disable the buttons and chips.
    m_chargement = true;
    m_chargementGraphiques = true;
    m_erreur.reset();
    m_erreurGraphiques.reset();
    reconstruire();
    // The range is copied now, so the answer is stored with the days that were asked for. The
    // worker function captures these values and service pointers but not the page, whose members
    // it therefore cannot touch from the background.
    const PlageJours plage = m_plage;
    const PeriodeFinanciere periode = m_periode;
    const PlageJours precedente = ReglesPeriodeFinanciere::periodePrecedente(periode, plage.debut, plage.fin);
    TableauFinancierService* tableau = &m_services.tableau;
    AppSettingsService* reglages = &m_services.reglages;
    m_lectures.lancer<Chargement>(
        this,
        [tableau, reglages, plage, precedente] {
            Chargement c;
            c.comparaison = tableau->recupererComparaison(minuit(plage.debut), minuit(plage.fin),
                                                          minuit(precedente.debut), minuit(precedente.fin));
            // The series fails apart from the rest. Its exception is kept as data, so the figures
            // are still shown and only the chart area reports the error, with its own retry
            // button. A failure of the comparison above ends the whole load.
            try {
                c.serie = tableau->recupererSerieFinanciere(minuit(plage.debut), minuit(plage.fin));
            } catch (...) {
                c.erreurSerie = std::current_exception();
            }
            c.devise = reglages->chargerDevise();
            return c;
        },
        [this, plage, periode](const Chargement& c) { appliquerChargement(c, plage, periode); },
        [this](std::exception_ptr e) {
            // Earlier figures stay in `m_comparaison`. The error card takes their place on screen,
            // yet the exports are enabled again and work on those figures with the range they were
            // loaded for.
            m_chargement = false;
            m_chargementGraphiques = false;
            m_erreur = selon("Impossible de charger le tableau financier : ",
                             "Unable to load the financial dashboard: ") +
                       BackgroundTask::message(e);
            reconstruire();
        });
}

// Stores the whole answer before the single rebuild at the end, so the screen never mixes the
// figures of one range with the dates of another.
void TableauFinancierPage::appliquerChargement(const Chargement& c, const PlageJours& plage,
                                               PeriodeFinanciere periode) {
    m_comparaison = c.comparaison;
    m_periodeChargee = periode;
    m_plageChargee = plage;
    m_serie = c.serie;
    // Marks the series as new, even when its values are the same as before, so that a chart drawn
    // from the former one is not refilled in its place.
    ++m_versionSerie;
    // The days of the series are remembered only if there is one; the exports compare them with
    // the range of the figures before reusing the series.
    m_plageSerie = c.serie ? std::optional<PlageJours>(plage) : std::nullopt;
    m_erreurGraphiques.reset();
    if (c.erreurSerie) {
        m_erreurGraphiques = selon("Impossible de charger les graphiques : ", "Unable to load charts: ") +
                             BackgroundTask::message(c.erreurSerie);
    }
    const QString devise = c.devise.trimmed();
    // A currency that is empty or made of spaces counts as missing and gives FCFA.
    m_devise = devise.isEmpty() ? QStringLiteral("FCFA") : devise;
    m_chargement = false;
    m_chargementGraphiques = false;
    // Counts the loads that brought figures. A failed load and a reload of the chart alone leave
    // it unchanged.
    ++m_chargementsTermines;
    reconstruire();
}

// Handles a click on a period chip. A fixed period is turned into its days and loaded at once; the
// custom one first asks for its dates and reaches the load through `appliquerPlage`.
void TableauFinancierPage::selectionnerPeriode(PeriodeFinanciere periode) {
    if (m_chargement) {
        // The click is refused during a load, and the chips are put back on the period that is
        // selected.
        m_chips->setValeur(static_cast<int>(m_periode));
        return;
    }
    if (periode == PeriodeFinanciere::personnalisee) {
        // The selection does not move until the dates are confirmed. The chips return to the
        // current period now, so cancelling the dialog leaves nothing to undo.
        m_chips->setValeur(static_cast<int>(m_periode));
        auto* dialogue =
            new SelecteurPlageDates(m_plage.debut, m_plage.fin, QDate(2000, 1, 1), m_aujourdhui, this);
        // The dialog deletes itself once closed. That deletion is deferred to the event loop, so
        // the handler of `accepted` can still read its dates.
        dialogue->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialogue, &QDialog::accepted, this, [this, dialogue] {
            appliquerPlage({dialogue->debut(), dialogue->fin()});
        });
        // `open` returns at once instead of waiting for the user, so the result can only arrive
        // through the signal connected above.
        dialogue->open();
        return;
    }
    const PlageJours plage = ReglesPeriodeFinanciere::plagePeriode(periode, m_aujourdhui);
    // Choosing the period already selected reads nothing; the refresh button is there for that.
    if (periode == m_periode && plage == m_plage) {
        return;
    }
    m_periode = periode;
    m_plage = plage;
    charger();
}

// Refuses missing dates and a range that ends before it begins. A range of one day is accepted,
// since 5 March to 5 March is not reversed. A load that began while the dialog was open also
// causes the new range to be dropped.
void TableauFinancierPage::appliquerPlage(const PlageJours& plage) {
    if (m_chargement || !plage.debut.isValid() || !plage.fin.isValid() || plage.fin < plage.debut) {
        return;
    }
    // A confirmed custom range always reloads, the same range included.
    m_periode = PeriodeFinanciere::personnalisee;
    m_plage = plage;
    charger();
}

// Reads the series again without touching the figures. It needs a comparison on hand, and does
// nothing while the series is already being read, by itself or as part of a full load.
void TableauFinancierPage::rechargerGraphique() {
    if (m_chargementGraphiques || !m_comparaison) {
        return;
    }
    // `m_chargement` stays false here, so the rebuild keeps the figures on screen and shows the
    // ring in the trend section alone.
    m_chargementGraphiques = true;
    m_erreurGraphiques.reset();
    reconstruire();
    // The series of the figures on screen, whatever the chips show meanwhile.
    const PlageJours plage = m_plageChargee;
    TableauFinancierService* tableau = &m_services.tableau;
    m_lectures.lancer<SerieFinanciereResultat>(
        this,
        [tableau, plage] {
            return tableau->recupererSerieFinanciere(minuit(plage.debut), minuit(plage.fin));
        },
        [this, plage](const SerieFinanciereResultat& s) { appliquerSerie(s, plage); },
        [this](std::exception_ptr e) {
            m_chargementGraphiques = false;
            m_erreurGraphiques = selon("Impossible de charger les graphiques : ", "Unable to load charts: ") +
                                 BackgroundTask::message(e);
            reconstruire();
        });
}

// Stores a series read on its own. Recording its range lets the next export use it instead of
// reading the same days again.
void TableauFinancierPage::appliquerSerie(const SerieFinanciereResultat& serie, const PlageJours& plage) {
    m_serie = serie;
    ++m_versionSerie;
    m_plageSerie = plage;
    m_chargementGraphiques = false;
    reconstruire();
}

// A checkable button changes its own state on a click, before the selection has accepted it. The
// redraw therefore also runs after a refusal, to put the chip back in line with the selection.
void TableauFinancierPage::basculerSerie(SerieGraphique serie) {
    if (const auto refus = m_selection.basculer(serie, francais())) {
        MessageBar::show(this, *refus, MessageBar::Kind::Info);
    }
    redessinerEvolution();
}

// Uses the period of the loaded figures, not the one selected, so the label describes what the
// file contains even after a later load has failed.
QString TableauFinancierPage::libelleExport() const {
    return ReglesPeriodeFinanciere::libelleExport(m_periodeChargee, m_plageChargee, francais());
}

void TableauFinancierPage::exporterExcel() {
    exporter(true);
}

void TableauFinancierPage::exporterPdf() {
    exporter(false);
}

// Runs an export in three steps: the file is prepared in the background, shared from the result
// callback, then recorded by a second background task. Success and failure alike end in
// `finirExport`, which lowers the flag raised here.
void TableauFinancierPage::exporter(bool excel) {
    // A reference to the member flag of the chosen kind, so setting it at the end marks the right
    // button as busy.
    bool& enCours = excel ? m_exportExcel : m_exportPdf;
    if (enCours || !m_comparaison) {
        return;
    }
    // The export works on copies. A load finishing meanwhile may replace the page's figures, range
    // and currency without mixing them into the file.
    const ComparaisonFinanciere comparaison = *m_comparaison;
    const PlageJours plage = m_plageChargee;
    // The series loaded with these figures, or a fresh read of the same days.
    std::optional<SerieFinanciereResultat> serie;
    // The series is reused only when it covers exactly the days of the figures. After a chart
    // error there is none, and the worker reads it before preparing the file.
    if (m_serie && m_plageSerie == plage) {
        serie = m_serie;
    }
    const QString libelle = libelleExport();
    const QString devise = m_devise;
    const bool fr = francais();
    TableauFinancierService* tableau = &m_services.tableau;
    TableauFinancierExcelService* classeur = &m_services.excel;
    TableauFinancierPdfService* document = &m_services.pdf;
    const bool lance = BackgroundTask::lancerUnique<FichierTableauFinancier>(
        excel ? volExcel() : volPdf(), this,
        [=]() {
            // This function uses local copies and service pointers and names no member, so the
            // page is not captured. A read that fails here fails the export and reaches the error
            // callback.
            const SerieFinanciereResultat s =
                serie ? *serie : tableau->recupererSerieFinanciere(minuit(plage.debut), minuit(plage.fin));
            return excel ? classeur->preparer(comparaison, devise, libelle, s, fr)
                         : document->preparer(comparaison, devise, libelle, s, fr);
        },
        [this, excel](const FichierTableauFinancier& fichier) {
            // Sharing can throw inside the result callback. It is caught here so that
            // `finirExport` still runs; the flag would otherwise stay up and the button disabled.
            try {
                if (excel) {
                    m_services.excel.partager(fichier);
                } else {
                    m_services.pdf.partager(fichier);
                }
            } catch (...) {
                finirExport(excel, std::current_exception());
                return;
            }
            // Handed over, saved or dismissed: the export is recorded, on the database worker.
            TableauFinancierExcelService* classeur = &m_services.excel;
            TableauFinancierPdfService* document = &m_services.pdf;
            // The button is released once the record is written or has failed, so the success
            // message appears after both the sharing and the recording. The file description is
            // copied into the task.
            BackgroundTask::lancer(this, std::function<void()>([excel, classeur, document, fichier] {
                                       if (excel) {
                                           classeur->journaliser(fichier);
                                       } else {
                                           document->journaliser(fichier);
                                       }
                                   }),
                                   std::function<void()>([this, excel] { finirExport(excel, {}); }),
                                   [this, excel](std::exception_ptr e) { finirExport(excel, e); });
        },
        [this, excel](std::exception_ptr e) { finirExport(excel, e); });
    // The launch is refused when an export of this kind is already running elsewhere in the
    // program. This page's flag has not been raised yet, so its button stays usable.
    if (!lance) {
        MessageBar::show(this, (excel ? volExcel() : volPdf()).message(), MessageBar::Kind::Info);
        return;
    }
    // Raised only after a successful launch, then `majActions` disables the button and starts the
    // ring.
    enCours = true;
    majActions();
}

// The common end of an export: a null `erreur` means success. Only the flag of the given kind
// falls, so an export of the other kind keeps its ring and its disabled button.
void TableauFinancierPage::finirExport(bool excel, std::exception_ptr erreur) {
    if (erreur) {
        MessageBar::show(
            this,
            (excel ? selon("Impossible de générer le fichier Excel : ", "Unable to generate the Excel file: ")
                   : selon("Impossible de générer le PDF : ", "Unable to generate the PDF: ")) +
                BackgroundTask::message(erreur),
            MessageBar::Kind::Error);
    } else {
        MessageBar::show(this,
                         excel ? selon("Le tableau financier Excel est prêt à être partagé.",
                                       "The financial dashboard Excel file is ready to share.")
                               : selon("Le tableau financier PDF est prêt à être partagé.",
                                       "The financial dashboard PDF is ready to share."),
                         MessageBar::Kind::Success);
    }
    (excel ? m_exportExcel : m_exportPdf) = false;
    majActions();
}

// Brings the buttons and chips in line with the state flags, and must be called after each change
// to them. An export needs loaded figures, no load in progress and no running export of its own
// kind.
void TableauFinancierPage::majActions() {
    const bool pret = !m_chargement && m_comparaison.has_value();
    const struct {
        QToolButton* bouton;
        bool enCours;
        Glyphes::Glyphe glyphe;
        const char* fr;
        const char* en;
        const char* frEnCours;
        const char* enEnCours;
    } exports[] = {{m_boutonExcel, m_exportExcel, Glyphes::Glyphe::ListeCochee, "Exporter en Excel",
                    "Export to Excel", "Génération du fichier Excel…", "Generating Excel file…"},
                   {m_boutonPdf, m_exportPdf, Glyphes::Glyphe::Document, "Exporter en PDF", "Export as PDF",
                    "Génération du PDF…", "Generating PDF…"}};
    for (const auto& e : exports) {
        const QString texte = e.enCours ? selon(e.frEnCours, e.enEnCours) : selon(e.fr, e.en);
        e.bouton->setToolTip(texte);
        e.bouton->setAccessibleName(texte);
        e.bouton->setEnabled(pret && !e.enCours);
        // The icon of a busy button is left alone, because the timer is drawing the ring into it;
        // the first call after the export ends restores the normal icon.
        if (!e.enCours) {
            e.bouton->setIcon(Glyphes::icone(e.glyphe, QColor(0x1B, 0x1B, 0x1F)));
        }
    }
    if (m_exportExcel || m_exportPdf) {
        m_anneau->start();
    } else {
        m_anneau->stop();
    }
    const QString actualiser = selon("Actualiser", "Refresh");
    m_boutonActualiser->setToolTip(actualiser);
    m_boutonActualiser->setAccessibleName(actualiser);
    m_boutonActualiser->setEnabled(!m_chargement);
    m_chips->setEnabled(!m_chargement);
}

// Replaces everything below the range label according to the current state. It reads flags, errors
// and figures but loads nothing, so callers set their state first and call this last.
void TableauFinancierPage::reconstruire() {
    const bool fr = francais();
    // The chips and the range follow the selection while it loads or failed, and the figures
    // they describe once loaded.
    const bool affiche = !m_chargement && !m_erreur && m_comparaison;
    // After a month was loaded and a year chosen, the chips show the year during the load and also
    // if it fails. Once figures are on screen, the loaded period decides.
    const PeriodeFinanciere periode = affiche ? m_periodeChargee : m_periode;
    const PlageJours plage = affiche ? m_plageChargee : m_plage;
    m_chips->setValeur(static_cast<int>(periode));
    m_texteIntervalle->setText(ReglesPeriodeFinanciere::texteIntervalle(plage, fr));
    majActions();
    // The call may come from a button inside the old content, such as Retry, so deleting it at
    // once would destroy the sender during its own signal. It is hidden because it would otherwise
    // stay visible beside the new content until the event loop removes it.
    if (m_contenu) {
        m_contenu->hide();
        m_contenu->deleteLater();
    }
    // The old charts still exist until that deferred deletion, so these pointers would not be null
    // by themselves. Clearing them, and dropping the chart state, stops later code from refilling
    // a chart that is on its way out.
    m_vueEvolution.clear();
    m_vueComparaison.clear();
    m_evolution.reset();
    QWidget* nouveau = nullptr;
    // The order of the tests decides what wins: a load hides an earlier error, and an error hides
    // figures that are still in memory. Before the first load an empty widget fills the place.
    if (m_chargement) {
        nouveau = new QWidget;
        nouveau->setObjectName(QStringLiteral("finance-loading"));
        auto* l = new QVBoxLayout(nouveau);
        l->setContentsMargins(0, 40, 0, 40);
        l->addWidget(new CircularProgress(40), 0, Qt::AlignCenter);
    } else if (m_erreur) {
        nouveau = construireErreur();
    } else if (m_comparaison) {
        nouveau = construireContenu(*m_comparaison);
    } else {
        nouveau = new QWidget;
    }
    m_contenu = nouveau;
    m_zone->addWidget(nouveau);
}

// Needs `m_erreur` to be set, as it is read without a test; `reconstruire` calls this in that case
// alone. Retry starts a full load of the selected range.
QWidget* TableauFinancierPage::construireErreur() {
    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("finance-error"));
    carte->contenu()->setContentsMargins(20, 20, 20, 20);
    carte->contenu()->setSpacing(12);
    auto* icone = new QLabel;
    icone->setPixmap(Glyphes::pixmap(Glyphes::Glyphe::ErreurCercle, rouge, 40));
    carte->contenu()->addWidget(icone, 0, Qt::AlignHCenter);
    auto* texte = libelle(*m_erreur, 10);
    texte->setObjectName(QStringLiteral("finance-error-text"));
    texte->setAlignment(Qt::AlignCenter);
    carte->contenu()->addWidget(texte);
    auto* reessayer = new PrimaryButton;
    reessayer->setObjectName(QStringLiteral("finance-retry"));
    reessayer->setText(selon("Réessayer", "Retry"));
    reessayer->setAccessibleName(reessayer->text());
    reessayer->setIcon(Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white));
    connect(reessayer, &QPushButton::clicked, this, [this] { charger(); });
    carte->contenu()->addWidget(reessayer, 0, Qt::AlignHCenter);
    return carte;
}

// Builds the whole scrolling content from one comparison. The reference is used only while
// building; the cards keep formatted texts and actions that capture the page, not the comparison.
QWidget* TableauFinancierPage::construireContenu(const ComparaisonFinanciere& c) {
    const bool fr = francais();
    const SyntheseFinanciere& s = c.actuelle;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("finance-content"));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 6, 0, 0);
    l->setSpacing(10);
    const auto m = [this](double v) { return montant(v, m_devise); };
    const auto carte = [&](const char* tfr, const char* ten, const QString& valeur, Glyphes::Glyphe g,
                           const QColor& couleur, std::optional<IndicateurFinancierCompare> indicateur,
                           std::function<void()> action = {}) {
        // Without an indicator the variation stays empty and the card has no badge, as for the
        // cash flow, the current positions and the losses.
        std::optional<VariationFinanciere> v;
        if (indicateur) {
            v = c.variation(*indicateur);
        }
        return static_cast<QWidget*>(
            new CarteIndicateur(selon(tfr, ten), valeur, g, couleur, v, std::move(action)));
    };
    using I = IndicateurFinancierCompare;

    // 1. What the range is compared with.
    auto* resume = new Card;
    resume->setObjectName(QStringLiteral("finance-comparison-summary"));
    resume->setCouleurs(QColor(0xE3, 0xF2, 0xFD), QColor(0xBB, 0xDE, 0xFB));
    resume->contenu()->setContentsMargins(14, 12, 14, 12);
    resume->contenu()->addWidget(libelle(
        selon("Comparaison avec la période précédente", "Comparison with previous period"), 11, true));
    // The dates are taken from the comparison received, so they name the days that were really
    // compared and are not worked out again here.
    resume->contenu()->addWidget(
        libelle(ReglesPeriodeFinanciere::texteIntervalle(
                    {c.precedente.dateDebut.date(), c.precedente.dateFin.date()}, fr),
                9));
    auto* texteResume = libelle(resumeLocalise(c, fr), 10);
    texteResume->setObjectName(QStringLiteral("finance-summary-text"));
    resume->contenu()->addWidget(texteResume);
    l->addWidget(resume);

    // 2. A period without a sale or a purchase says so, above its zeros.
    if (s.nombreVentes == 0 && s.nombreAchats == 0) {
        auto* note = new Card;
        note->setObjectName(QStringLiteral("finance-empty-note"));
        note->contenu()->setContentsMargins(14, 10, 14, 10);
        note->contenu()->addWidget(libelle(selon("Aucune activité enregistrée sur cette période.",
                                                 "No activity was recorded for this period."),
                                           10));
        l->addWidget(note);
    }

    // 3. Main summary.
    l->addWidget(titreSection(selon("Résumé principal", "Main summary")));
    // A profit of exactly 0 is shown in green; red begins below it. This colours the amount, while
    // the badge takes its colour from the variation.
    l->addWidget(grille({
        carte("Chiffre d’affaires", "Revenue", m(s.chiffreAffaires), Glyphes::Glyphe::Tendance, bleu,
              I::chiffreAffaires),
        carte("Bénéfice brut", "Gross profit", m(s.beneficeBrut), Glyphes::Glyphe::Graphique,
              s.beneficeBrut >= 0 ? vert : rouge, I::beneficeBrut),
        carte("Bénéfice net", "Net profit", m(s.beneficeNet), Glyphes::Glyphe::Portefeuille,
              s.beneficeNet >= 0 ? vert : rouge, I::beneficeNet),
        carte("Total des achats", "Total purchases", m(s.totalAchats), Glyphes::Glyphe::Chariot, orange,
              I::achats),
    }));

    // 4. The charts.
    l->addWidget(construireGraphiques(c));

    // 5. Cash flow.
    l->addWidget(titreSection(selon("Flux de trésorerie", "Cash flow")));
    // Without an open register the card shows a text instead of the amount, so a missing balance
    // cannot be read as a balance of 0. Both forms lead to the register page if the user may open
    // it.
    l->addWidget(grille({
        carte("Total encaissé", "Total collected", m(s.totalEncaisse), Glyphes::Glyphe::FlecheEntree, vert,
              std::nullopt),
        carte("Total décaissé", "Total disbursed", m(s.totalDecaisse), Glyphes::Glyphe::FlecheSortie, orange,
              std::nullopt),
        s.caisseOuverte ? carte("Solde de la caisse ouverte", "Open register balance",
                                m(s.soldeCaisseOuverte), Glyphes::Glyphe::Caisse, bleu, std::nullopt,
                                peutOuvrir(m_ouvertures.caisse)
                                    ? std::function<void()>([this] { ouvrir(m_ouvertures.caisse); })
                                    : std::function<void()>())
                        : carte("Aucune caisse ouverte", "No open register",
                                selon("Solde indisponible", "Balance unavailable"), Glyphes::Glyphe::Caisse,
                                bleu, std::nullopt,
                                peutOuvrir(m_ouvertures.caisse)
                                    ? std::function<void()>([this] { ouvrir(m_ouvertures.caisse); })
                                    : std::function<void()>()),
    }));

    // 6. Current positions.
    l->addWidget(titreSection(selon("Positions actuelles", "Current positions")));
    auto* note = new Card;
    note->contenu()->setContentsMargins(14, 8, 14, 8);
    auto* ligneNote = new QHBoxLayout;
    auto* horloge = new QLabel;
    horloge->setPixmap(Glyphes::pixmap(Glyphes::Glyphe::Minuteur, gris, 16));
    ligneNote->addWidget(horloge, 0, Qt::AlignTop);
    ligneNote->addWidget(
        libelle(
            selon("Valeurs actuelles au moment de la consultation, non limitées à la période sélectionnée.",
                  "Current values at the time of viewing, not limited to the selected period."),
            9),
        1);
    note->contenu()->addLayout(ligneNote);
    l->addWidget(note);
    // The opening is captured by reference, so it has to be a member of `m_ouvertures`, which
    // lives as long as the page; a temporary would dangle by the time of the click. The rights are
    // tested here to decide whether the card is clickable, and again by `ouvrir` when it is
    // clicked.
    const auto action = [this](const Ouverture& o) {
        return peutOuvrir(o) ? std::function<void()>([this, &o] { ouvrir(o); }) : std::function<void()>();
    };
    l->addWidget(grille({
        carte("Créances clients actives", "Active customer receivables", m(s.creancesClientsActives),
              Glyphes::Glyphe::Utilisateurs, orange, std::nullopt, action(m_ouvertures.creances)),
        carte("Dettes fournisseurs actives", "Active supplier payables", m(s.dettesFournisseursActives),
              Glyphes::Glyphe::Camion, rouge, std::nullopt, action(m_ouvertures.dettes)),
        carte("Valeur actuelle du stock", "Current inventory value", m(s.valeurStock), Glyphes::Glyphe::Boite,
              bleu, std::nullopt, action(m_ouvertures.valorisationStock)),
    }));

    // 7. Period activity.
    l->addWidget(titreSection(selon("Activité de la période", "Period activity")));
    l->addWidget(grille({
        carte("Nombre de ventes", "Number of sales", QString::number(s.nombreVentes), Glyphes::Glyphe::Recu,
              bleu, I::nombreVentes),
        carte("Nombre d’achats", "Number of purchases", QString::number(s.nombreAchats),
              Glyphes::Glyphe::Chariot, orange, I::nombreAchats),
        carte("Ticket moyen", "Average ticket", m(s.ticketMoyen), Glyphes::Glyphe::Billets, bleu,
              I::ticketMoyen),
        carte("Marge brute", "Gross margin", pourcentage(s.margeBrute), Glyphes::Glyphe::Graphique, vert,
              I::margeBrute),
        carte("Valeur des pertes", "Loss value", m(s.valeurPertes), Glyphes::Glyphe::Alerte, rouge,
              std::nullopt),
        carte("Total des dépenses", "Total expenses", m(s.totalDepenses), Glyphes::Glyphe::ArgentBarre, rouge,
              I::depenses),
    }));

    // 8. Profit breakdown: the stored figures, none recomputed.
    l->addWidget(titreSection(selon("Détail du bénéfice", "Profit details")));
    auto* detail = new Card;
    detail->setObjectName(QStringLiteral("finance-profit-details"));
    detail->contenu()->setContentsMargins(14, 10, 14, 10);
    // The label takes the free width and the amount is aligned to the right, so the amounts form a
    // column. Results are bold, the terms leading to them are not.
    const auto ligneCalcul = [&](const QString& texte, double valeur, bool gras) {
        auto* ligne = new QHBoxLayout;
        ligne->addWidget(libelle(texte, 10, gras), 1);
        auto* v = libelle(m(valeur), 10, gras);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ligne->addWidget(v);
        detail->contenu()->addLayout(ligne);
    };
    const auto diviseur = [&] {
        auto* trait = new QFrame;
        trait->setFrameShape(QFrame::HLine);
        trait->setProperty("moduleRole", QStringLiteral("divider"));
        detail->contenu()->addWidget(trait);
    };
    // The sign is part of the label, using the real minus character. The amount beside it is shown
    // as stored, without being negated.
    const QString moins = QString(QChar(0x2212)) + QLatin1Char(' ');
    ligneCalcul(selon("Chiffre d’affaires", "Revenue"), s.chiffreAffaires, false);
    ligneCalcul(moins + selon("Coût des ventes", "Cost of sales"), s.coutDesVentes, false);
    diviseur();
    ligneCalcul(QStringLiteral("= ") + selon("Bénéfice brut", "Gross profit"), s.beneficeBrut, true);
    ligneCalcul(moins + selon("Dépenses", "Expenses"), s.totalDepenses, false);
    diviseur();
    ligneCalcul(QStringLiteral("= ") + selon("Bénéfice net", "Net profit"), s.beneficeNet, true);
    l->addWidget(detail);
    return w;
}

QWidget* TableauFinancierPage::construireGraphiques(const ComparaisonFinanciere& c) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    l->addWidget(titreSection(selon("Analyse graphique", "Chart analysis")));
    l->addWidget(carteEvolution());
    l->addWidget(carteComparaison(c));
    return w;
}

// Builds the section with its series chips and an empty zone, then lets `redessinerEvolution` fill
// the zone with a chart, a ring, an error or a note.
QWidget* TableauFinancierPage::carteEvolution() {
    const bool fr = francais();
    auto* section = new ExpandableSection;
    section->setObjectName(QStringLiteral("finance-evolution-card"));
    section->setTitre(selon("Évolution financière", "Financial trend"));
    section->setAccessibleName(section->titre());
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const SerieGraphique s : seriesGraphiques) {
        const QString texte = ReglesSerieGraphique::libelle(s, fr);
        auto* chip = new QPushButton(texte);
        // `redessinerEvolution` finds the chips by this name, so both places must build it the
        // same way.
        chip->setObjectName(QStringLiteral("finance-series-%1").arg(static_cast<int>(s)));
        chip->setAccessibleName(texte);
        chip->setCheckable(true);
        chip->setChecked(m_selection.contient(s));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumHeight(32);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: %2px; padding: 4px 12px;"
                           " background: %3; color: %4; }"
                           "QPushButton:checked { background: %5; border-color: %6; }")
                .arg(QColor::fromRgb(ModuleTheme::divider).name(), QString::number(ModuleTheme::radius),
                     QColor::fromRgb(ModuleTheme::surface).name(),
                     QColor::fromRgb(ModuleTheme::onSurface).name(),
                     QColor::fromRgb(ModuleTheme::pageBackground).name(),
                     QColor::fromRgb(ModuleTheme::information).name()));
        // The dot has the colour of the series' line and replaces a legend, which is hidden in the
        // chart.
        QPixmap point(10, 10);
        point.fill(Qt::transparent);
        QPainter peintre(&point);
        peintre.setRenderHint(QPainter::Antialiasing);
        peintre.setBrush(QColor::fromRgb(ReglesSerieGraphique::couleur(s)));
        peintre.setPen(Qt::NoPen);
        peintre.drawEllipse(QRectF(1, 1, 8, 8));
        peintre.end();
        chip->setIcon(QIcon(point));
        // `clicked` answers the user alone: the `setChecked` calls that bring the chips back in
        // line do not emit it, so they cannot toggle a series again.
        connect(chip, &QPushButton::clicked, this, [this, s] { basculerSerie(s); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    section->contenuSection()->addLayout(chips);
    auto* zone = new QVBoxLayout;
    section->contenuSection()->addLayout(zone);
    // From here on the redraws go to this new zone. The former body belongs to the content being
    // deleted, so it is forgotten instead of being hidden and deleted a second time.
    m_zoneEvolution = zone;
    m_corpsEvolution.clear();
    redessinerEvolution();
    return section;
}

// Updates the trend section after a toggle or fills it when it is built. It takes the short way,
// refilling the same chart, if nothing but the selection has changed; otherwise it replaces the
// body of the section.
void TableauFinancierPage::redessinerEvolution() {
    if (!m_zoneEvolution) {
        return;
    }
    // The chips show the selection, a refused toggle included.
    if (QWidget* racine = m_zoneEvolution->parentWidget()) {
        // The chips are searched from the widget that holds the zone. The section has already
        // received them when it calls this method for the first time.
        for (const SerieGraphique s : seriesGraphiques) {
            if (auto* chip = racine->findChild<QPushButton*>(
                    QStringLiteral("finance-series-%1").arg(static_cast<int>(s)))) {
                chip->setChecked(m_selection.contient(s));
            }
        }
    }
    // The same series still on screen: only the lines shown change.
    if (!m_chargementGraphiques && !m_erreurGraphiques && m_serie && m_evolution && m_evolution->vue &&
        m_evolution->vue == m_vueEvolution && m_corpsEvolution == m_vueEvolution &&
        m_evolution->version == m_versionSerie) {
        // The areas, the amount axis and the spoken description all change, while the view keeps
        // its focus and its place in the layout.
        m_evolution->vue->setAccessibleDescription(montrerSeries(*m_evolution));
        return;
    }
    if (m_corpsEvolution) {
        // As for the whole content, the old body is hidden now and deleted later, since the call
        // may come from the retry button inside it.
        m_corpsEvolution->hide();
        m_corpsEvolution->deleteLater();
    }
    m_vueEvolution.clear();
    m_evolution.reset();
    QWidget* corps = nullptr;
    // Loading comes before an error and an error before the data, so a retry replaces the message
    // by a ring. A series without activity ends in the last case, with a note and no chart.
    if (m_chargementGraphiques) {
        corps = new QWidget;
        corps->setObjectName(QStringLiteral("finance-chart-loading"));
        auto* l = new QVBoxLayout(corps);
        l->addWidget(new CircularProgress(32), 0, Qt::AlignCenter);
        corps->setMinimumHeight(120);
    } else if (m_erreurGraphiques) {
        corps = new QWidget;
        corps->setObjectName(QStringLiteral("finance-chart-error"));
        auto* l = new QVBoxLayout(corps);
        auto* t = libelle(*m_erreurGraphiques, 10);
        t->setAlignment(Qt::AlignCenter);
        l->addWidget(t);
        auto* reessayer = new OutlinedButton;
        reessayer->setObjectName(QStringLiteral("finance-chart-retry"));
        reessayer->setText(selon("Réessayer", "Retry"));
        reessayer->setAccessibleName(reessayer->text());
        reessayer->setIcon(Glyphes::icone(Glyphes::Glyphe::Actualiser, bleu));
        connect(reessayer, &QPushButton::clicked, this, [this] { rechargerGraphique(); });
        l->addWidget(reessayer, 0, Qt::AlignHCenter);
    } else if (m_serie && m_serie->contientActivite()) {
        // The view is kept as the chart and also as the body below; the two being equal is part of
        // the test for the short way above.
        m_vueEvolution = dessinerEvolution(*m_serie);
        corps = m_vueEvolution;
    } else {
        auto* t = libelle(selon("Aucune donnée financière à représenter sur cette période.",
                                "No financial data is available for this period."),
                          10);
        t->setObjectName(QStringLiteral("finance-chart-empty"));
        t->setAlignment(Qt::AlignCenter);
        t->setMinimumHeight(80);
        corps = t;
    }
    m_corpsEvolution = corps;
    m_zoneEvolution->addWidget(corps);
}

// Fills the areas of the selected series, empties the others, fits the amount axis and returns the
// totals as a text for screen readers. It relies on `aires` being in the order of
// `seriesGraphiques`, which is how `dessinerEvolution` builds it.
QString TableauFinancierPage::montrerSeries(Evolution& e) {
    const bool fr = francais();
    const QList<PointSerieFinanciere>& points = e.donnees->points;
    const int n = static_cast<int>(points.size());
    // Recorded before the drawing, because the hover and keyboard texts read this list, not the
    // page's selection.
    e.series = m_selection.series();
    // Each kind keeps its own area: a toggle fills or empties that one only, and the chart is
    // not laid out again (hiding a series, or giving it another name or pen, would).
    for (std::size_t k = 0; k < seriesGraphiques.size() && k < static_cast<std::size_t>(e.aires.size());
         ++k) {
        QAreaSeries* aire = e.aires[static_cast<qsizetype>(k)];
        if (!aire) {
            continue;
        }
        const SerieGraphique s = seriesGraphiques[k];
        const bool montree = e.series.contains(s);
        if (!montree) {
            // Both edges go: the lower one alone would still draw its line along zero.
            if (aire->upperSeries()->count() > 0) {
                aire->upperSeries()->clear();
                aire->lowerSeries()->clear();
            }
            continue;
        }
        // An area with all its points is already right, as the data of a chart does not change
        // during its life. Skipping it avoids animating a line the toggle did not concern.
        if (aire->upperSeries()->count() == n) {
            continue;
        }
        QList<QPointF> ligne;
        QList<QPointF> zeros;
        ligne.reserve(n);
        zeros.reserve(n);
        for (int i = 0; i < n; ++i) {
            // The horizontal position is the index of the point, not its date. The labels of the
            // axis and the hover lookup count on the same numbering.
            ligne << QPointF(i, fini(ReglesSerieGraphique::valeur(points[i], s)));
            zeros << QPointF(i, 0);
        }
        // Replacing the whole list makes the chart update once instead of once per point.
        aire->upperSeries()->replace(ligne);
        // The lower edge is a line at 0, so the fill lies between the curve and zero, for losses
        // as well as gains.
        if (aire->lowerSeries()->count() != n) {
            aire->lowerSeries()->replace(zeros);
        }
    }
    // The range covers the selected series only. With one series reaching 900 and another 200 the
    // axis goes up to 1000; when the first is removed it shrinks to 200.
    double min = 0;
    double max = 0;
    QStringList resume;
    for (const SerieGraphique s : e.series) {
        double total = 0;
        for (int i = 0; i < n; ++i) {
            const double v = fini(ReglesSerieGraphique::valeur(points[i], s));
            min = std::min(min, v);
            max = std::max(max, v);
            total += v;
        }
        resume << ReglesSerieGraphique::libelle(s, fr) + QStringLiteral(" : ") + montant(total, m_devise);
    }
    if (e.axeY) {
        remplirAxeMontants(e.axeY, min, max);
    }
    return resume.join(QStringLiteral(" ; "));
}

// Builds the chart for one series result and keeps its state in `m_evolution`, so that later
// toggles can refill it. The caller places the returned view in the section.
QChartView* TableauFinancierPage::dessinerEvolution(const SerieFinanciereResultat& serie) {
    const bool fr = francais();
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);
    chart->setAnimationEasingCurve(QEasingCurve::Linear);
    const int n = static_cast<int>(serie.points.size());
    auto etat = std::make_shared<Evolution>();
    etat->donnees = std::make_shared<const SerieFinanciereResultat>(serie);
    etat->version = m_versionSerie;
    // Once `m_evolution` is reset, locking this pointer fails, so an old chart waiting for its
    // deletion shows no text and does not keep its copy of the data alive.
    const std::weak_ptr<Evolution> faible = etat;
    const QString devise = m_devise;
    // One area per kind of line, in its colour; those the selection leaves out hold no point.
    for (const SerieGraphique s : seriesGraphiques) {
        auto* aire = new QAreaSeries(new QLineSeries, new QLineSeries);
        const QString nom = ReglesSerieGraphique::libelle(s, fr);
        aire->upperSeries()->setName(nom);
        aire->setName(nom);
        const QColor couleur = QColor::fromRgb(ReglesSerieGraphique::couleur(s));
        QPen stylo(couleur);
        stylo.setWidthF(3);
        aire->setPen(stylo);
        QColor fond = couleur;
        // The fill keeps 7 % opacity so that overlapping areas remain readable under their
        // full-colour lines.
        fond.setAlphaF(0.07);
        aire->setBrush(fond);
        etat->aires << aire;
        connect(aire, &QAreaSeries::hovered, this, [faible, s, devise, fr](const QPointF& p, bool survol) {
            const auto e = faible.lock();
            // Leaving the line, a chart already replaced, a series no longer selected and an empty
            // series all hide the tooltip. The last test also protects the clamp below, which
            // needs at least one point.
            if (!survol || !e || !e->series.contains(s) || e->donnees->points.isEmpty()) {
                QToolTip::hideText();
                return;
            }
            const auto& points = e->donnees->points;
            // The pointer is usually between two points and the nearer one is chosen: 3.4 gives
            // point 3 and 3.6 gives point 4. A position just outside the curve, such as -0.6, is
            // brought back to the first or last point.
            const int i =
                std::clamp(static_cast<int>(std::lround(p.x())), 0, static_cast<int>(points.size()) - 1);
            QToolTip::showText(QCursor::pos(),
                               ReglesSerieGraphique::libelle(s, fr) + QLatin1Char('\n') +
                                   ReglesPeriodeFinanciere::dateMoyenne(points[i].debut.date(), fr) +
                                   QLatin1Char('\n') +
                                   montant(ReglesSerieGraphique::valeur(points[i], s), devise));
        });
    }
    // Created over an empty range, which gives 0 to 1; the call just below sets the real range
    // from the selected series.
    etat->axeY = axeMontants(0, 0);
    // The lines hold their points before they join the chart, which then draws them in.
    const QString resume = montrerSeries(*etat);
    for (QAreaSeries* a : etat->aires) {
        chart->addSeries(a);
    }
    auto* axeX = new QCategoryAxis;
    axeX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Points are numbered from 0, so 31 points run from 0 to 30. A single point would give a range
    // from 0 to 0, hence the minimum of 1.
    axeX->setRange(0, std::max(1, n - 1));
    QFont f = axeX->labelsFont();
    f.setPointSize(9);
    axeX->setLabelsFont(f);
    axeX->setGridLineVisible(false);
    axeX->setLinePenColor(grisClair);
    // Only the chosen positions are labelled. Each one is both the index of the point and the
    // place of its label on the axis.
    for (const int i : ReglesPeriodeFinanciere::positionsEtiquettes(n)) {
        axeX->append(ReglesPeriodeFinanciere::libellePoint(serie.points[i].debut, serie.granularite), i);
    }
    chart->addAxis(axeX, Qt::AlignBottom);
    chart->addAxis(etat->axeY, Qt::AlignLeft);
    // Series and axes must already belong to the chart before they are attached to each other.
    // Every area shares the two axes, those left empty included, so a later toggle needs no
    // attaching.
    for (QAreaSeries* a : etat->aires) {
        a->attachAxis(axeX);
        a->attachAxis(etat->axeY);
    }
    // The index given here stays valid: the view keeps it below `n`, and the copied data behind it
    // keeps its `n` points. The text lists the date, then one amount for each series selected at
    // that moment.
    auto* vue = new VueGraphique(chart, n, [faible, devise, fr](int i) {
        const auto e = faible.lock();
        // The empty text makes the view hide its tooltip.
        if (!e) {
            return QString();
        }
        const PointSerieFinanciere& point = e->donnees->points[i];
        QStringList lignes{ReglesPeriodeFinanciere::dateMoyenne(point.debut.date(), fr)};
        for (const SerieGraphique s : e->series) {
            lignes << ReglesSerieGraphique::libelle(s, fr) + QStringLiteral(" : ") +
                          montant(ReglesSerieGraphique::valeur(point, s), devise);
        }
        return lignes.join(QLatin1Char('\n'));
    });
    vue->setObjectName(QStringLiteral("finance-evolution-chart"));
    vue->setAccessibleName(selon("Évolution financière", "Financial trend"));
    vue->setAccessibleDescription(resume);
    etat->vue = vue;
    // This member holds the state after the return; without it the weak pointers of the callbacks
    // would expire at once.
    m_evolution = etat;
    return vue;
}

QWidget* TableauFinancierPage::carteComparaison(const ComparaisonFinanciere& c) {
    auto* section = new ExpandableSection;
    section->setObjectName(QStringLiteral("finance-comparison-card"));
    section->setTitre(selon("Comparaison avec la période précédente", "Comparison with previous period"));
    section->setAccessibleName(section->titre());
    auto* legende = new QHBoxLayout;
    // The chart hides its own legend, so this one is drawn by hand with the two colours given to
    // the bars.
    for (const auto& [couleur, texte] : {std::pair{bleu, selon("Période actuelle", "Current period")},
                                         std::pair{gris, selon("Période précédente", "Previous period")}}) {
        auto* carre = new QLabel;
        QPixmap p(12, 12);
        p.fill(Qt::transparent);
        QPainter peintre(&p);
        peintre.setRenderHint(QPainter::Antialiasing);
        peintre.setBrush(couleur);
        peintre.setPen(Qt::NoPen);
        peintre.drawRoundedRect(QRectF(0, 0, 12, 12), 3, 3);
        peintre.end();
        carre->setPixmap(p);
        legende->addWidget(carre);
        legende->addWidget(libelle(texte, 9));
        legende->addSpacing(12);
    }
    legende->addStretch(1);
    section->contenuSection()->addLayout(legende);
    m_vueComparaison = dessinerComparaison(c);
    section->contenuSection()->addWidget(m_vueComparaison);
    return section;
}

// Draws five pairs of bars, the current period beside the previous one. Unlike the trend chart it
// is not updated in place: each rebuild of the content draws a new one.
QChartView* TableauFinancierPage::dessinerComparaison(const ComparaisonFinanciere& c) {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);
    chart->setAnimationEasingCurve(QEasingCurve::Linear);
    auto* actuelle = new QBarSet(selon("Période actuelle", "Current period"));
    auto* precedente = new QBarSet(selon("Période précédente", "Previous period"));
    actuelle->setColor(bleu);
    actuelle->setBorderColor(bleu);
    precedente->setColor(gris);
    precedente->setBorderColor(gris);
    // The order of these five values must match that of `groupes` below, since bars, labels,
    // tooltips and description are tied together by index alone.
    const auto valeurs = [](const SyntheseFinanciere& s) {
        return QList<double>{fini(s.chiffreAffaires), fini(s.beneficeBrut), fini(s.beneficeNet),
                             fini(s.totalAchats), fini(s.totalDepenses)};
    };
    const QList<double> a = valeurs(c.actuelle);
    const QList<double> p = valeurs(c.precedente);
    actuelle->append(a);
    precedente->append(p);
    auto* barres = new QBarSeries;
    // The current period is appended first, which puts it on the left of each pair and agrees with
    // the even numbers of the keyboard browsing.
    barres->append(actuelle);
    barres->append(precedente);
    barres->setBarWidth(0.45);
    chart->addSeries(barres);
    const QStringList groupes{selon("CA", "Revenue"), selon("B. brut", "Gross"), selon("B. net", "Net"),
                              selon("Achats", "Purchases"), selon("Dépenses", "Expenses")};
    auto* axeX = new QBarCategoryAxis;
    axeX->append(groupes);
    QFont f = axeX->labelsFont();
    f.setPointSize(9);
    axeX->setLabelsFont(f);
    axeX->setGridLineVisible(false);
    axeX->setLinePenColor(grisClair);
    double min = 0;
    double max = 0;
    // `a + p` joins the two lists, it does not add their values: the axis must hold the bars of
    // both periods.
    for (const double v : a + p) {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    QCategoryAxis* axeY = axeMontants(min, max);
    chart->addAxis(axeX, Qt::AlignBottom);
    chart->addAxis(axeY, Qt::AlignLeft);
    barres->attachAxis(axeX);
    barres->attachAxis(axeY);
    for (QBarSet* set : {actuelle, precedente}) {
        const bool courant = set == actuelle;
        // The set that emits the signal is also the one read for the amount, so the index is
        // always within its own values.
        connect(set, &QBarSet::hovered, this, [this, set, courant](bool etat, int i) {
            if (!etat) {
                QToolTip::hideText();
                return;
            }
            QToolTip::showText(QCursor::pos(), (courant ? selon("Période actuelle", "Current period")
                                                        : selon("Période précédente", "Previous period")) +
                                                   QLatin1Char('\n') + montant(set->at(i), m_devise));
        });
    }
    QStringList resume;
    for (int i = 0; i < groupes.size(); ++i) {
        // Each group is described as the current amount, a slash, then the previous amount, for
        // screen readers.
        resume << groupes[i] + QStringLiteral(" : ") + montant(a[i], m_devise) + QStringLiteral(" / ") +
                      montant(p[i], m_devise);
    }
    // Ten stops are five groups of two bars. Stop 7 gives group 7 / 2 = 3, the purchases, and
    // being odd it reads the previous period. The lists are captured by value, so the view does
    // not depend on the comparison it was drawn from.
    auto* vue = new VueGraphique(chart, 10, [this, groupes, a, p](int i) {
        const int g = i / 2;
        return groupes[g] + QLatin1Char('\n') +
               (i % 2 == 0 ? selon("Période actuelle", "Current period")
                           : selon("Période précédente", "Previous period")) +
               QLatin1Char('\n') + montant(i % 2 == 0 ? a[g] : p[g], m_devise);
    });
    vue->setObjectName(QStringLiteral("finance-comparison-chart"));
    vue->setAccessibleName(
        selon("Comparaison avec la période précédente", "Comparison with previous period"));
    vue->setAccessibleDescription(resume.join(QStringLiteral(" ; ")));
    return vue;
}

// An opening without a function cannot be used. All its permissions are required, and an empty
// list of permissions lets it through.
bool TableauFinancierPage::peutOuvrir(const Ouverture& o) const {
    if (!o.ouvrir) {
        return false;
    }
    return std::all_of(o.permissions.cbegin(), o.permissions.cend(),
                       [this](const QString& p) { return m_services.securite.peut(p); });
}

// The rights are tested again at the click because they may have changed since the card was built.
// The target page is created only once a navigator is found, so none is left without an owner.
void TableauFinancierPage::ouvrir(const Ouverture& o) {
    if (!peutOuvrir(o)) {
        return;
    }
    if (Navigator* nav = Navigator::of(this)) {
        nav->push(o.ouvrir());
    }
}

// Uses the formatter of the PDF export, so an amount reads the same on screen and in that file.
QString TableauFinancierPage::montant(double valeur, const QString& devise) {
    return TableauFinancierPdfService::montant(valeur, devise);
}

// One decimal with a comma, in both languages: 12.34 gives "12,3 %". A value that is not finite
// gives "0,0 %".
QString TableauFinancierPage::pourcentage(double valeur) {
    return QString::number(fini(valeur), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" %");
}

// Builds the short text of a card's badge. The arrow follows the stored trend while the sign and
// the number follow the percentage, so 12.5 with a rising trend gives "▲ +12,5 %".
QString TableauFinancierPage::texteBadge(const VariationFinanciere& v) {
    const QString fleche = v.tendance == TendanceFinanciere::augmentation ? QStringLiteral("▲")
                           : v.tendance == TendanceFinanciere::diminution ? QStringLiteral("▼")
                                                                          : QStringLiteral("▬");
    const double p = fini(v.pourcentage);
    // A whole percentage is written without decimals, 12 as "12"; others keep one decimal, with a
    // comma.
    QString nombre = p == std::trunc(p)
                         ? QString::number(p, 'f', 0)
                         : QString::number(p, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
    // A negative zero can be printed with its sign, so it is turned into a plain 0.
    if (nombre == QStringLiteral("-0")) {
        nombre = QStringLiteral("0");
    }
    return fleche + QLatin1Char(' ') + (p > 0 ? QStringLiteral("+") : QString()) + nombre +
           QStringLiteral(" %");
}

// Writes one sentence each for the revenue, the net profit and the expenses, in that order and one
// per line. The language is a parameter, so the result does not depend on the page's current one.
QString TableauFinancierPage::resumeLocalise(const ComparaisonFinanciere& c, bool fr) {
    const auto n = [](double p) {
        // The sign is dropped because the verb already carries the direction: -7.5 with a falling
        // trend reads "decreases by 7.5%".
        const double a = std::fabs(fini(p));
        return a == std::trunc(a) ? QString::number(a, 'f', 0) : QString::number(a, 'f', 1);
    };
    const struct {
        IndicateurFinancierCompare indicateur;
        const char* hausseFr;
        const char* hausseEn;
        const char* baisseFr;
        const char* baisseEn;
        const char* stableFr;
        const char* stableEn;
    } lignes[] = {
        {IndicateurFinancierCompare::chiffreAffaires, "Le chiffre d’affaires progresse de %1 %.",
         "Revenue increases by %1%.", "Le chiffre d’affaires recule de %1 %.", "Revenue decreases by %1%.",
         "Le chiffre d’affaires reste stable.", "Revenue remains stable."},
        {IndicateurFinancierCompare::beneficeNet, "Le bénéfice net augmente de %1 %.",
         "Net profit increases by %1%.", "Le bénéfice net diminue de %1 %.", "Net profit decreases by %1%.",
         "Le bénéfice net reste stable.", "Net profit remains stable."},
        {IndicateurFinancierCompare::depenses, "Les dépenses augmentent de %1 %.",
         "Expenses increase by %1%.", "Les dépenses diminuent de %1 %.", "Expenses decrease by %1%.",
         "Les dépenses restent stables.", "Expenses remain stable."},
    };
    QStringList phrases;
    for (const auto& l : lignes) {
        const VariationFinanciere& v = c.variation(l.indicateur);
        const auto texte = [fr](const char* f, const char* e) { return QString::fromUtf8(fr ? f : e); };
        // The stored trend picks the sentence, not the sign of the percentage.
        switch (v.tendance) {
        case TendanceFinanciere::augmentation:
            // `arg` replaces the marker `%1` and leaves the percent sign after it, so 12 gives
            // "Revenue increases by 12%."
            phrases << texte(l.hausseFr, l.hausseEn).arg(n(v.pourcentage));
            break;
        case TendanceFinanciere::diminution:
            phrases << texte(l.baisseFr, l.baisseEn).arg(n(v.pourcentage));
            break;
        case TendanceFinanciere::stable:
            phrases << texte(l.stableFr, l.stableEn);
            break;
        }
    }
    return phrases.join(QLatin1Char('\n'));
}

} // namespace zelvan
