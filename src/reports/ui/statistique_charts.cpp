/*
 * Draws sales figures as a Qt Charts line chart and a category breakdown as a hand-painted donut
 * with a selectable legend. Both charts stack a message and a drawing, and show the message when
 * there is nothing to plot. The line chart discards and rebuilds its series and axes for a new
 * list of points. The donut first filters, sorts and folds its categories, then rebuilds its
 * legend rows; presses on the ring and clicks on the rows both end in selectionner, which keeps
 * ring, rows and detail line in step.
 */
#include "reports/ui/statistique_charts.h"

#include "core/statistique_format.h"
#include "ui/page.h"
#include "ui/theme/module_theme.h"

#include <QAbstractButton>
#include <QAreaSeries>
#include <QBoxLayout>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolTip>
#include <QValueAxis>
#include <QtMath>
#include <cmath>

namespace zelvan {

namespace {
// The legend dots and the plotted lines share these two colours, so that a reader can match them.
const QColor bleuCourbe = QColor(0x1E, 0x88, 0xE5);
const QColor orangeCourbe = QColor(0xFB, 0x8C, 0x00);

// The label has no parent until the caller adds it to a layout, whose widget then owns it. The
// chart that shows it sets its text later.
QLabel* texteCentreGraphique(int hauteur) {
    auto* l = new QLabel;
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setFixedHeight(hauteur);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(ModuleTheme::hint).name()));
    return l;
}

// The pixmap holds twice the logical resolution: a radius of 5 gives 20 × 20 pixels which, at
// ratio 2, show as 10 × 10. The ratio is set before the painter opens, so the circle is given in
// logical units.
QPixmap pointLegende(const QColor& couleur, int rayon) {
    QPixmap p(rayon * 4, rayon * 4);
    p.setDevicePixelRatio(2.0);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(couleur);
    painter.drawEllipse(QRectF(0, 0, rayon * 2, rayon * 2));
    return p;
}

// A share in percent with one decimal and a decimal point (45.3).
QString partDecimale(double part) {
    // Rounding first sends halves away from zero: 45.25 becomes 452.5, then 453, and prints as
    // 45.3.
    return QString::number(std::round(part * 10.0) / 10.0, 'f', 1);
}
} // namespace

// --- line chart ---

StatistiqueLineChart::StatistiqueLineChart(bool afficherBenefice, QWidget* parent)
    : QWidget(parent), m_benefice(afficherBenefice) {
    m_pile = new QStackedLayout(this);
    m_vide = texteCentreGraphique(180);
    m_vide->setObjectName(QStringLiteral("line-chart-empty"));
    m_pile->addWidget(m_vide);

    m_graphique = new QWidget;
    auto* colonne = new QVBoxLayout(m_graphique);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(6);
    // m_legendes receives two labels here or stays empty, and retraduire tests for exactly that.
    if (m_benefice) {
        auto* legende = new QHBoxLayout;
        legende->addStretch(1);
        // Blue comes first because retraduire writes the revenue text into the first label and the
        // profit text into the second.
        for (const QColor& c : {bleuCourbe, orangeCourbe}) {
            auto* point = new QLabel;
            point->setPixmap(pointLegende(c, 5));
            legende->addWidget(point);
            legende->addSpacing(6 - legende->spacing());
            auto* texte = new QLabel;
            legende->addWidget(texte);
            legende->addSpacing(16);
            m_legendes << texte;
        }
        legende->addStretch(1);
        colonne->addLayout(legende);
    }
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 4, 0, 0));
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);
    chart->setAnimationEasingCurve(QEasingCurve::Linear);
    // The view takes ownership of the chart, which is why no field keeps it and setPoints reaches
    // it through m_vue.
    m_vue = new QChartView(chart);
    m_vue->setObjectName(QStringLiteral("line-chart-view"));
    m_vue->setRenderHint(QPainter::Antialiasing);
    m_vue->setFixedHeight(240 + 34);
    m_vue->setFrameShape(QFrame::NoFrame);
    m_vue->setStyleSheet(QStringLiteral("background: transparent;"));
    colonne->addWidget(m_vue);
    m_pile->addWidget(m_graphique);
    // Both calls need the widgets built above: retraduire writes into the labels, and setPoints
    // fetches the chart from m_vue. The empty list starts the widget on its message.
    retraduire();
    setPoints({});
}

// Adding 4 before the integer division rounds up: 12 points give 16 / 5 = 3, and 7 points give 11
// / 5 = 2. The result is at least 1, so a loop stepping by it always advances.
int StatistiqueLineChart::pasEtiquettes(int n) {
    if (n <= 0) {
        return 1;
    }
    return std::clamp((n + 4) / 5, 1, n);
}

// Starts at the first point and yields at most five indexes: 12 points give 0, 3, 6 and 9. The
// last point is labelled only when the step lands on it.
QList<int> StatistiqueLineChart::indicesEtiquettes(int n) {
    QList<int> indices;
    const int pas = pasEtiquettes(n);
    for (int i = 0; i < n; i += pas) {
        indices << i;
    }
    return indices;
}

// all_of is true for an empty list, so no points and all-zero points take the same path. A loss
// without revenue is not empty, and the chart is drawn for it.
bool StatistiqueLineChart::sansVente(const QList<StatistiquePoint>& points) {
    return std::all_of(points.begin(), points.end(),
                       [](const StatistiquePoint& p) { return p.chiffreAffaires == 0 && p.benefice == 0; });
}

bool StatistiqueLineChart::videAffiche() const {
    return m_pile->currentWidget() == m_vide;
}

// Clears the old plot completely before deciding whether there is a new one, so the empty state
// keeps no series, axis or label from the previous list.
void StatistiqueLineChart::setPoints(const QList<StatistiquePoint>& points) {
    QChart* chart = m_vue->chart();
    // The area's two edges are animated by items that the chart deletes only later and that
    // still read the area until then: their animations stop before the area goes, and the
    // edges, which the chart does not own, are dropped once those items are.
    chart->setAnimationOptions(QChart::NoAnimation);
    // The edges are collected first because removeAllSeries deletes the areas through which they
    // are reached.
    QList<QLineSeries*> bords;
    for (QAbstractSeries* serie : chart->series()) {
        if (auto* aire = qobject_cast<QAreaSeries*>(serie)) {
            bords << aire->upperSeries() << aire->lowerSeries();
        }
    }
    chart->removeAllSeries();
    for (QLineSeries* bord : bords) {
        if (bord) {
            bord->deleteLater();
        }
    }
    // removeAxis hands the axis back to the caller, so it has to be deleted here.
    for (QAbstractAxis* axe : chart->axes()) {
        chart->removeAxis(axe);
        delete axe;
    }
    chart->setAnimationOptions(QChart::SeriesAnimations);
    // Cleared before the early return, so that etiquettes() is empty while the message shows.
    m_etiquettes.clear();
    if (sansVente(points)) {
        m_pile->setCurrentWidget(m_vide);
        return;
    }
    m_pile->setCurrentWidget(m_graphique);
    const int n = static_cast<int>(points.size());
    auto* haut = new QLineSeries;
    auto* bas = new QLineSeries;
    // Both bounds start at 0, so the zero line stays within the vertical range even when all
    // values lie on one side of it.
    double minimum = 0;
    double maximum = 0;
    for (int i = 0; i < n; ++i) {
        haut->append(i, points[i].chiffreAffaires);
        // The lower edge runs along zero, so the fill spans from the revenue line to zero.
        bas->append(i, 0);
        // Profit widens the range only when its line is drawn; otherwise a hidden loss would
        // squeeze the revenue curve.
        minimum = std::min({minimum, points[i].chiffreAffaires, m_benefice ? points[i].benefice : 0.0});
        maximum = std::max({maximum, points[i].chiffreAffaires, m_benefice ? points[i].benefice : 0.0});
    }
    auto* aire = new QAreaSeries(haut, bas);
    aire->setName(Page::selon("Chiffre d’affaires", "Revenue"));
    QPen trait(bleuCourbe, 3);
    aire->setPen(trait);
    QColor remplissage = bleuCourbe;
    remplissage.setAlpha(25);
    aire->setBrush(remplissage);
    chart->addSeries(aire);
    QLineSeries* benefice = nullptr;
    if (m_benefice) {
        benefice = new QLineSeries;
        benefice->setName(Page::selon("Bénéfice", "Profit"));
        for (int i = 0; i < n; ++i) {
            benefice->append(i, points[i].benefice);
        }
        benefice->setPen(QPen(orangeCourbe, 3));
        chart->addSeries(benefice);
    }

    auto* axeX = new QCategoryAxis;
    axeX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Half a step of margin on each side, so that the first and last labels show whole.
    axeX->setRange(-0.5, n - 0.5);
    // Each category ends at its label's value and the first ends at 0, so the categories must
    // start below that.
    axeX->setStartValue(-1);
    axeX->setGridLineVisible(false);
    axeX->setLineVisible(false);
    QFont petite = axeX->labelsFont();
    petite.setPointSizeF(9);
    axeX->setLabelsFont(petite);
    for (const int i : indicesEtiquettes(n)) {
        // The axis keys its labels by text: a repeated label gets an invisible tail.
        QString libelle = points[i].libelle;
        // The axis ignores a label it already holds, which would leave the later point unlabelled.
        // A third identical text gets two of these zero-width characters.
        while (axeX->categoriesLabels().contains(libelle)) {
            libelle += QChar(0x200B);
        }
        axeX->append(libelle, i);
        // The list keeps the text as supplied, without the invisible tail.
        m_etiquettes << points[i].libelle;
    }
    auto* axeY = new QValueAxis;
    axeY->setLabelsVisible(false);
    axeY->setLineVisible(false);
    // A top value of 500 puts the upper limit at 540, leaving room above the curve. Both bounds
    // are 0 when revenue is zero throughout and the only non-zero profits are not displayed; the
    // range then becomes 0 to 1 instead of having no height.
    axeY->setRange(minimum, maximum > minimum ? maximum * 1.08 : minimum + 1);
    axeY->setGridLineColor(QColor::fromRgb(ModuleTheme::divider));
    // The axes join the chart before any series is attached to them, since a series can only
    // attach to an axis its chart already has.
    chart->addAxis(axeX, Qt::AlignBottom);
    chart->addAxis(axeY, Qt::AlignLeft);
    aire->attachAxis(axeX);
    aire->attachAxis(axeY);
    // The points are captured by value because hovering happens long after setPoints has returned
    // and its argument may be gone.
    const auto infoBulle = [this, points](const QPointF& p, bool survol) {
        if (!survol) {
            QToolTip::hideText();
            return;
        }
        // The pointer can be anywhere along the line, so the nearest point is taken: x = 2.6 shows
        // point 3. The clamp needs a non-empty list, which the sansVente test above guarantees.
        const int i =
            std::clamp(static_cast<int>(std::lround(p.x())), 0, static_cast<int>(points.size()) - 1);
        QString texte = points[i].libelle + QStringLiteral("\n") +
                        Page::selon("Chiffre d’affaires", "Revenue") + QStringLiteral(" : ") +
                        formatMontant(points[i].chiffreAffaires);
        if (m_benefice) {
            texte += QStringLiteral("\n") + Page::selon("Bénéfice", "Profit") + QStringLiteral(" : ") +
                     formatMontant(points[i].benefice);
        }
        QToolTip::showText(QCursor::pos(), texte, m_vue);
    };
    connect(aire, &QAreaSeries::hovered, this, infoBulle);
    // Both lines use the same hover function, so either one shows the full text for its point.
    if (benefice) {
        benefice->attachAxis(axeX);
        benefice->attachAxis(axeY);
        connect(benefice, &QLineSeries::hovered, this, infoBulle);
    }
    m_vue->setAccessibleName(aire->name());
    m_vue->setAccessibleDescription(m_etiquettes.join(QStringLiteral(", ")));
}

void StatistiqueLineChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retraduire();
    }
    QWidget::changeEvent(event);
}

void StatistiqueLineChart::retraduire() {
    m_vide->setText(Page::selon("Aucune vente pour cette période", "No sales for this period"));
    if (m_legendes.size() == 2) {
        m_legendes[0]->setText(Page::selon("Chiffre d’affaires", "Revenue"));
        m_legendes[1]->setText(Page::selon("Bénéfice", "Profit"));
    }
}

// --- donut ---

VueDonut::VueDonut(QWidget* parent) : QWidget(parent) {
    setFixedSize(210, 210);
    setObjectName(QStringLiteral("pie-chart-donut"));
}

// The sum is kept because drawing and hit testing both turn a value into its share of it. Values
// are expected to be positive, as preparer leaves them; a total of zero or less draws nothing and
// matches no press.
void VueDonut::setSections(const QList<double>& valeurs, int selection) {
    m_valeurs = valeurs;
    m_total = 0;
    for (const double v : valeurs) {
        m_total += v;
    }
    m_selection = selection;
    update();
}

namespace {
// Painting and hit testing both use these sizes, so a change moves the drawn ring and its
// sensitive area together. The ring runs from 54 to 104, or to 112 for the selected section.
constexpr double trouDonut = 54;
constexpr double epaisseurDonut = 50;
constexpr double epaisseurTouchee = 58;
constexpr double ecartDonut = 2;
} // namespace

// Converts the point to a distance and an angle from the centre, finds the section covering that
// angle, then checks the distance against that section's own outer edge.
int VueDonut::sectionEn(const QPointF& point) const {
    if (m_total <= 0) {
        return -1;
    }
    const QPointF centre = QRectF(rect()).center();
    const QPointF d = point - centre;
    const double rayon = std::hypot(d.x(), d.y());
    if (rayon < trouDonut) {
        return -1;
    }
    // Angles from 12 o'clock, clockwise, as the sections are drawn.
    double angle = qRadiansToDegrees(std::atan2(d.x(), -d.y()));
    // atan2 gives negative angles for the left half: a point straight left of the centre gives
    // −90, which becomes 270.
    if (angle < 0) {
        angle += 360;
    }
    double debut = 0;
    for (int i = 0; i < m_valeurs.size(); ++i) {
        const double etendue = m_valeurs[i] / m_total * 360.0;
        // The start belongs to the section and the end to the next one. With values 3 and 1, the
        // first covers 0 to 270 and the angle 270 itself falls in the second.
        if (angle >= debut && angle < debut + etendue) {
            const double exterieur = trouDonut + (i == m_selection ? epaisseurTouchee : epaisseurDonut);
            return rayon <= exterieur ? i : -1;
        }
        debut += etendue;
    }
    return -1;
}

// Walks the sections with the same running start angle as sectionEn, so the two must keep the same
// order and origin.
void VueDonut::paintEvent(QPaintEvent*) {
    if (m_total <= 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    double debut = 0;
    QFont gras = font();
    gras.setBold(true);
    gras.setPointSizeF(9);
    p.setFont(gras);
    for (int i = 0; i < m_valeurs.size(); ++i) {
        const double etendue = m_valeurs[i] / m_total * 360.0;
        const double exterieur = trouDonut + (i == m_selection ? epaisseurTouchee : epaisseurDonut);
        const QRectF grand(centre.x() - exterieur, centre.y() - exterieur, 2 * exterieur, 2 * exterieur);
        const QRectF petit(centre.x() - trouDonut, centre.y() - trouDonut, 2 * trouDonut, 2 * trouDonut);
        // Qt counts from 3 o'clock, counter-clockwise; the sections run clockwise from 12.
        const double depart = 90.0 - debut;
        // The outline follows the outer arc clockwise, crosses to the hole, returns along the
        // inner arc the other way and closes. A section starting at 90 has depart = 0, which is 3
        // o'clock for Qt.
        QPainterPath chemin;
        chemin.arcMoveTo(grand, depart);
        chemin.arcTo(grand, depart, -etendue);
        chemin.arcTo(petit, depart - etendue, etendue);
        chemin.closeSubpath();
        // The gap is an outline in the window's colour. A lone section fills the whole ring and
        // gets none, since the outline would show as a seam at 12 o'clock.
        p.setPen(m_valeurs.size() > 1 ? QPen(palette().color(QPalette::Window), ecartDonut) : Qt::NoPen);
        p.setBrush(StatistiquePieChart::couleur(i));
        p.drawPath(chemin);
        // The title sits at the middle of the section's angle and thickness: radius 79 normally,
        // 83 when selected. Sine gives x and minus cosine gives y because the angle starts at the
        // top.
        const double milieu = qDegreesToRadians(debut + etendue / 2);
        const double r = trouDonut + (exterieur - trouDonut) / 2;
        const QPointF ou(centre.x() + r * std::sin(milieu), centre.y() - r * std::cos(milieu));
        // Each share is rounded on its own, so the titles need not add up to 100: three equal
        // sections each show 33 %.
        const QString titre =
            QString::number(std::lround(m_valeurs[i] / m_total * 100.0)) + QStringLiteral(" %");
        p.setPen(Qt::white);
        p.drawText(QRectF(ou.x() - 30, ou.y() - 10, 60, 20), Qt::AlignCenter, titre);
        debut += etendue;
    }
}

// A press outside the sections is reported too, as −1, and that clears the selection in
// StatistiquePieChart.
void VueDonut::mousePressEvent(QMouseEvent* event) {
    emit sectionTouchee(sectionEn(event->position()));
    QWidget::mousePressEvent(event);
}

// One row of the donut's legend: the section's dot, its name (bold when selected), its share
// and amount; a button, so that a click or the keyboard selects the section.
class LigneLegendeDonut : public QAbstractButton {
public:
    LigneLegendeDonut(const QColor& couleur, const QString& nom, const QString& droite,
                      QWidget* parent = nullptr)
        : QAbstractButton(parent), m_couleur(couleur), m_nom(nom), m_droite(droite) {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setText(nom);
        setAccessibleName(nom + QStringLiteral(" ") + droite);
        setCursor(Qt::PointingHandCursor);
    }
    // Leaves room for a name on two lines: a line spacing of 16 gives 44, while 10 would give 32
    // and is raised to 34.
    QSize sizeHint() const override {
        const int ligne = fontMetrics().lineSpacing();
        return {260, std::max(34, 2 * ligne + 12)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF zone = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            QColor fond = QColor::fromRgb(ModuleTheme::primary);
            fond.setAlphaF(0.10);
            p.setPen(Qt::NoPen);
            p.setBrush(fond);
            p.drawRoundedRect(zone, 8, 8);
        }
        if (hasFocus()) {
            p.setPen(QPen(QColor::fromRgb(ModuleTheme::primary), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(zone, 8, 8);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(m_couleur);
        p.drawEllipse(QPointF(zone.left() + 14, zone.center().y()), 6, 6);
        QFont f = font();
        // The share and amount are measured and drawn in the regular font, before the painter
        // switches to bold, so their width does not change with the selection.
        const int largeurDroite = fontMetrics().horizontalAdvance(m_droite) + 4;
        p.setPen(QColor::fromRgb(ModuleTheme::onSurfaceVariant));
        p.drawText(QRectF(zone.right() - largeurDroite - 8, zone.top(), largeurDroite, zone.height()),
                   Qt::AlignVCenter | Qt::AlignRight, m_droite);
        f.setBold(isChecked());
        p.setFont(f);
        p.setPen(QColor::fromRgb(ModuleTheme::onSurface));
        // The name takes what the dot and the right-hand text leave, with 8 pixels before the
        // latter. In a zone 258 wide with 100 taken on the right, it gets 114.
        const QRectF texte(zone.left() + 28, zone.top() + 2, zone.width() - 44 - largeurDroite,
                           zone.height() - 4);
        const QFontMetrics m(f);
        // The name may wrap onto a second line, so it is shortened to about twice the width. The 8
        // pixels held back allow for space lost at the line break.
        const QString coupe = m.elidedText(m_nom, Qt::ElideRight, static_cast<int>(texte.width() * 2 - 8));
        p.drawText(texte, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, coupe);
    }

private:
    QColor m_couleur;
    QString m_nom;
    QString m_droite;
};

// Holds the rows and their layout in the open for StatistiquePieChart, which creates, checks and
// deletes them; `lignes` follows the order of m_entrees.
class LegendeDonut : public QWidget {
public:
    explicit LegendeDonut(QWidget* parent = nullptr) : QWidget(parent), m_colonne(new QVBoxLayout(this)) {
        m_colonne->setContentsMargins(0, 0, 0, 0);
        m_colonne->setSpacing(2);
        setObjectName(QStringLiteral("pie-chart-legend"));
    }
    QList<LigneLegendeDonut*> lignes;
    QVBoxLayout* m_colonne;
};

StatistiquePieChart::StatistiquePieChart(QWidget* parent) : QWidget(parent) {
    m_pile = new QStackedLayout(this);
    m_vide = texteCentreGraphique(170);
    m_vide->setObjectName(QStringLiteral("pie-chart-empty"));
    m_pile->addWidget(m_vide);
    m_contenu = new QWidget;
    auto* colonne = new QVBoxLayout(m_contenu);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(12);
    m_disposition = new QBoxLayout(QBoxLayout::TopToBottom);
    m_disposition->setSpacing(12);
    m_donut = new VueDonut;
    m_legende = new LegendeDonut;
    m_disposition->addWidget(m_donut, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_disposition->addWidget(m_legende, 1);
    colonne->addLayout(m_disposition);
    m_detail = new QLabel;
    m_detail->setObjectName(QStringLiteral("pie-chart-detail"));
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    m_detail->hide();
    colonne->addWidget(m_detail);
    m_pile->addWidget(m_contenu);
    // The ring only reports which section was pressed; the selection is decided here and sent back
    // through setSections.
    connect(m_donut, &VueDonut::sectionTouchee, this, [this](int i) { selectionner(i); });
    m_vide->setText(
        Page::selon("Aucune donnée disponible pour cette période.", "No data available for this period."));
    reconstruire();
}

QColor StatistiquePieChart::couleur(int i) {
    static const QList<QColor> cycle = {
        QColor(0x21, 0x96, 0xF3), QColor(0xFF, 0x98, 0x00), QColor(0x4C, 0xAF, 0x50),
        QColor(0x9C, 0x27, 0xB0), QColor(0xF4, 0x43, 0x36), QColor(0x00, 0x96, 0x88),
        QColor(0x3F, 0x51, 0xB5), QColor(0xE9, 0x1E, 0x63), QColor(0x79, 0x55, 0x48)};
    // The double remainder keeps the index within the nine colours for negative numbers too: 10
    // gives 1 and −1 gives 8.
    return cycle.at(((i % 9) + 9) % 9);
}

// Zero and negative values are dropped because they have no angle on a ring. The stable sort keeps
// equal values in their incoming order, so their colours and rows do not swap between identical
// lists.
QList<StatistiqueCategorie> StatistiquePieChart::preparer(const QList<StatistiqueCategorie>& categories) {
    QList<StatistiqueCategorie> positives;
    for (const StatistiqueCategorie& c : categories) {
        if (c.valeur > 0) {
            positives << c;
        }
    }
    std::stable_sort(
        positives.begin(), positives.end(),
        [](const StatistiqueCategorie& a, const StatistiqueCategorie& b) { return a.valeur > b.valeur; });
    // Exactly eight positive values stay as they are. Folding starts at nine, which gives the
    // seven largest plus one entry summing the other two.
    if (positives.size() <= 8) {
        return positives;
    }
    QList<StatistiqueCategorie> gardees = positives.mid(0, 7);
    StatistiqueCategorie autres;
    autres.nom = Page::selon("Autres", "Other");
    for (qsizetype i = 7; i < positives.size(); ++i) {
        autres.valeur += positives[i].valeur;
        autres.quantite += positives[i].quantite;
        autres.nombre += positives[i].nombre;
    }
    // The folded entry stays last even when its sum exceeds some of the entries before it.
    gardees << autres;
    return gardees;
}

// The total is taken after the filtering, so the shares are relative to what is drawn. The
// selection is reset before the rebuild because an old index could point at another category.
void StatistiquePieChart::setCategories(const QList<StatistiqueCategorie>& categories) {
    m_entrees = preparer(categories);
    m_total = 0;
    for (const StatistiqueCategorie& c : m_entrees) {
        m_total += c.valeur;
    }
    m_selection = -1;
    reconstruire();
}

bool StatistiquePieChart::videAffiche() const {
    return m_pile->currentWidget() == m_vide;
}

QList<QWidget*> StatistiquePieChart::lignesLegende() const {
    QList<QWidget*> r;
    for (auto* l : m_legende->lignes) {
        r << l;
    }
    return r;
}

// An index out of range, or the current one, changes nothing, so pressing the selected section of
// the ring again leaves it selected. The existing rows are only updated, never rebuilt, which lets
// a row call this from its own click.
void StatistiquePieChart::selectionner(int index) {
    if (index < -1 || index >= m_entrees.size() || index == m_selection) {
        return;
    }
    m_selection = index;
    QList<double> valeurs;
    for (const StatistiqueCategorie& c : m_entrees) {
        valeurs << c.valeur;
    }
    m_donut->setSections(valeurs, m_selection);
    // A clicked row has already toggled itself, so every row is set again from m_selection.
    // setChecked does not emit clicked, so this cannot call back into selectionner.
    for (int i = 0; i < m_legende->lignes.size(); ++i) {
        m_legende->lignes[i]->setChecked(i == m_selection);
    }
    majDetail();
}

void StatistiquePieChart::reconstruire() {
    // Deleting a row also takes it out of the layout. The deletion is immediate, so this method
    // must not run from a row's own click handler.
    for (auto* l : m_legende->lignes) {
        delete l;
    }
    m_legende->lignes.clear();
    // This test precedes the division by m_total below. The ring is emptied as well, so it keeps
    // no sections from the previous list.
    if (m_entrees.isEmpty() || m_total <= 0) {
        m_pile->setCurrentWidget(m_vide);
        m_donut->setSections({}, -1);
        m_detail->hide();
        return;
    }
    m_pile->setCurrentWidget(m_contenu);
    QList<double> valeurs;
    for (int i = 0; i < m_entrees.size(); ++i) {
        const StatistiqueCategorie& c = m_entrees[i];
        valeurs << c.valeur;
        const QString droite =
            partDecimale(c.valeur / m_total * 100.0) + QStringLiteral(" % · ") + formatMontant(c.valeur);
        auto* ligne = new LigneLegendeDonut(couleur(i), c.nom, droite);
        ligne->setObjectName(QStringLiteral("pie-legend-%1").arg(i));
        // Unlike the ring, a row toggles: clicking the selected one passes −1 and clears the
        // selection. The index is captured by value and stays valid because a new list replaces
        // the rows.
        connect(ligne, &QAbstractButton::clicked, this,
                [this, i] { selectionner(m_selection == i ? -1 : i); });
        m_legende->m_colonne->addWidget(ligne);
        m_legende->lignes << ligne;
    }
    m_donut->setSections(valeurs, m_selection);
    majDetail();
}

// Runs after a selection, a rebuild or a language change, and hides the line when no entry is
// selected.
void StatistiquePieChart::majDetail() {
    if (m_selection < 0 || m_selection >= m_entrees.size()) {
        m_detail->hide();
        m_detail->clear();
        return;
    }
    const StatistiqueCategorie& c = m_entrees[m_selection];
    // Each language has its own full sentence because the punctuation differs as well as the
    // words: French puts a space before the colon.
    m_detail->setText(Page::francais()
                          ? c.nom + QStringLiteral(" : ") + formatMontant(c.valeur) + QStringLiteral(" · ") +
                                QString::number(c.quantite) + QStringLiteral(" unité(s) · ") +
                                QString::number(c.nombre) + QStringLiteral(" élément(s)")
                          : c.nom + QStringLiteral(": ") + formatMontant(c.valeur) + QStringLiteral(" · ") +
                                QString::number(c.quantite) + QStringLiteral(" unit(s) · ") +
                                QString::number(c.nombre) + QStringLiteral(" item(s)"));
    m_detail->show();
}

// From 620 pixels wide the legend sits beside the ring; below that it goes underneath. Spacing and
// the ring's alignment change along with the direction.
void StatistiquePieChart::resizeEvent(QResizeEvent* event) {
    const bool large = width() >= 620;
    m_disposition->setDirection(large ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_disposition->setSpacing(large ? 20 : 12);
    m_disposition->setAlignment(m_donut,
                                large ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignHCenter | Qt::AlignTop);
    QWidget::resizeEvent(event);
}

void StatistiquePieChart::retraduire() {
    m_vide->setText(
        Page::selon("Aucune donnée disponible pour cette période.", "No data available for this period."));
    // The detail line is composed from the selected entry, so it has to be built again in the new
    // language.
    majDetail();
}

void StatistiquePieChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retraduire();
    }
    QWidget::changeEvent(event);
}

} // namespace zelvan
