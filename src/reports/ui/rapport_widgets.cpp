/*
 * Draws the pieces of a report: a card with an icon, a value and a description, and a line chart
 * of sales and profit. Both build their widgets once and are refilled by later calls, the card by
 * `afficher` and the chart by `setPoints`. Each `setPoints` discards the former series and axes,
 * then plots the points by their index, captions a few of them and computes a rounded vertical
 * scale. Without points, a text takes the chart's place in the stack.
 */
#include "reports/ui/rapport_widgets.h"

#include "core/langue_active.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

// Green stands for sales and blue for profit, in the lines and in their legends alike, so a change
// here keeps the two matched. Grey is for secondary text.
const QColor vert(0x2E, 0x7D, 0x32);
const QColor bleu(0x15, 0x65, 0xC0);
const QColor gris(0x61, 0x61, 0x61);

// The theme's style sheet sets the labels' colour, so a colour of one's own goes through it too.
void colorer(QLabel* l, const QColor& c) {
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(c.name()));
}

// Plain text shows a caption holding markup characters as it is written. Without a valid `couleur`
// the label keeps the theme's colour.
QLabel* etiquette(int taille, bool gras, const QColor& couleur = QColor()) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSize(taille);
    f.setBold(gras);
    l->setFont(f);
    if (couleur.isValid()) {
        colorer(l, couleur);
    }
    return l;
}

QColor teinte(const QColor& c) {
    // Mixes 14 % of the colour with 86 % of white for a pale background: the green (46, 125, 50)
    // becomes about (226, 237, 226).
    return QColor::fromRgbF(c.redF() * 0.14 + 0.86, c.greenF() * 0.14 + 0.86, c.blueF() * 0.14 + 0.86);
}

} // namespace

AnalysisCard::AnalysisCard(QWidget* parent) : Card(parent) {
    setCouleurs(Qt::white, QColor(0xE0, 0xE0, 0xE0));
    contenu()->setContentsMargins(14, 12, 14, 12);
    auto* ligne = new QHBoxLayout;
    ligne->setSpacing(12);
    m_icone = new QLabel;
    ligne->addWidget(m_icone, 0, Qt::AlignTop);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(3);
    m_titre = etiquette(10, true);
    m_valeur = etiquette(13, true);
    auto* ligneDescription = new QHBoxLayout;
    ligneDescription->setSpacing(6);
    m_iconeDescription = new QLabel;
    // Hidden until `afficher` receives an icon for the description, so that the text starts at the
    // left edge without one.
    m_iconeDescription->hide();
    m_description = etiquette(9, false, gris);
    ligneDescription->addWidget(m_iconeDescription, 0, Qt::AlignTop);
    ligneDescription->addWidget(m_description, 1);
    textes->addWidget(m_titre);
    textes->addWidget(m_valeur);
    textes->addLayout(ligneDescription);
    ligne->addLayout(textes, 1);
    contenu()->addLayout(ligne);
}

void AnalysisCard::afficher(const QString& titre, const QString& valeur, const QString& description,
                            const QColor& couleur, Glyphes::Glyphe icone, const QColor& couleurDescription,
                            std::optional<Glyphes::Glyphe> iconeDescription) {
    m_couleur = couleur;
    m_icone->setPixmap(Glyphes::pastille(icone, couleur, teinte(couleur), 40));
    m_titre->setText(titre);
    m_valeur->setText(valeur);
    colorer(m_valeur, couleur);
    m_description->setText(description);
    // The colour is set again on each call, so a card refilled without a description colour goes
    // back to grey instead of keeping the former one.
    colorer(m_description, couleurDescription.isValid() ? couleurDescription : gris);
    m_iconeDescription->setVisible(iconeDescription.has_value());
    if (iconeDescription) {
        m_iconeDescription->setPixmap(Glyphes::icone(*iconeDescription, couleurDescription).pixmap(16, 16));
    }
    setAccessibleName(titre);
    setAccessibleDescription(valeur + QStringLiteral(". ") + description);
}

QString AnalysisCard::titre() const {
    return m_titre->text();
}
QString AnalysisCard::valeur() const {
    return m_valeur->text();
}
QString AnalysisCard::description() const {
    return m_description->text();
}

EvolutionRapportChart::EvolutionRapportChart(QWidget* parent) : QWidget(parent) {
    m_pile = new QStackedLayout(this);
    m_pile->setContentsMargins(0, 0, 0, 0);
    m_vide = etiquette(10, false, gris);
    m_vide->setObjectName(QStringLiteral("reports-evolution-empty"));
    m_vide->setAlignment(Qt::AlignCenter);
    m_vide->setMinimumHeight(80);
    // The first widget added to a stacked layout becomes the current one, so the empty text shows
    // until `setPoints` gets points.
    m_pile->addWidget(m_vide);

    m_graphique = new QWidget;
    auto* colonne = new QVBoxLayout(m_graphique);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(6);
    m_titre = etiquette(11, true);
    colonne->addWidget(m_titre);
    auto* legende = new QHBoxLayout;
    legende->setSpacing(16);
    m_legendeVentes = etiquette(9, true, vert);
    m_legendeBenefice = etiquette(9, true, bleu);
    // `etiquette` turns wrapping on; it is turned off here so that each legend stays on one line
    // beside the other.
    m_legendeVentes->setWordWrap(false);
    m_legendeBenefice->setWordWrap(false);
    legende->addWidget(m_legendeVentes);
    legende->addWidget(m_legendeBenefice);
    legende->addStretch(1);
    colonne->addLayout(legende);
    m_vue = new QChartView;
    m_vue->setObjectName(QStringLiteral("reports-evolution-chart"));
    m_vue->setRenderHint(QPainter::Antialiasing);
    m_vue->setMinimumHeight(240);
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    // Room on the right for the last point's caption, centred on the axis' end.
    chart->setMargins(QMargins(0, 0, 24, 0));
    m_vue->setChart(chart);
    colonne->addWidget(m_vue, 1);
    m_pile->addWidget(m_graphique);
    // Must come after the labels and the chart view exist, since it writes to all of them.
    retraduire();
}

void EvolutionRapportChart::retraduire() {
    m_vide->setText(LangueActive::selon("Aucune vente pour cette période", "No sales for this period"));
    m_titre->setText(LangueActive::selon("Évolution des ventes et bénéfices", "Sales and profit trend"));
    m_legendeVentes->setText(QStringLiteral("● ") + LangueActive::selon("Ventes", "Sales"));
    m_legendeBenefice->setText(QStringLiteral("● ") + LangueActive::selon("Bénéfice", "Profit"));
    m_vue->setAccessibleName(m_titre->text());
}

int EvolutionRapportChart::pas(int n) {
    // The count divided by five, rounded up, and at least 1 so that it can serve as a divisor: 12
    // points give 3, 31 points give 7.
    return n <= 0 ? 1 : std::max(1, (n + 4) / 5);
}

QList<int> EvolutionRapportChart::indicesLegendes(int n) {
    QList<int> r;
    const int p = pas(n);
    for (int i = 0; i < n; ++i) {
        // The last point is captioned even when it falls off the step: 12 points give 0, 3, 6, 9
        // and 11. That makes at most six captions.
        if (i % p == 0 || i == n - 1) {
            r << i;
        }
    }
    return r;
}

QString EvolutionRapportChart::legendePoint(const QString& cle, const QString& granularite) {
    if (granularite == QLatin1String("heure")) {
        return cle + QStringLiteral(" h");
    }
    if (granularite == QLatin1String("mois")) {
        static const char* const mois[] = {"Jan.",  "Fév.", "Mars", "Avr.", "Mai",  "Juin",
                                           "Juil.", "Août", "Sep.", "Oct.", "Nov.", "Déc."};
        bool ok = false;
        // The month is read from the sixth and seventh characters, so "2026-03" gives "Mars". A
        // key without a month from 1 to 12 there is shown as it is.
        const int m = cle.mid(5, 2).toInt(&ok);
        return ok && m >= 1 && m <= 12 ? QString::fromUtf8(mois[m - 1]) : cle;
    }
    // Any other granularity is read as a day from the first ten characters: "2026-03-10" gives
    // "10/03". An unreadable key is shown unchanged.
    const QDate jour = QDate::fromString(cle.left(10), Qt::ISODate);
    return jour.isValid() ? jour.toString(QStringLiteral("dd/MM")) : cle;
}

QString EvolutionRapportChart::legendeValeur(double v) {
    if (!std::isfinite(v)) {
        return QStringLiteral("0");
    }
    // From a thousand up, in either sign, the value is shown in rounded thousands: 12 400 gives
    // "12 k", while 850.4 gives "850".
    if (std::fabs(v) >= 1000) {
        return QString::number(static_cast<qint64>(std::round(v / 1000))) + QStringLiteral(" k");
    }
    return QString::number(static_cast<qint64>(std::round(v)));
}

bool EvolutionRapportChart::videAffiche() const {
    return m_pile->currentWidget() == m_vide;
}

void EvolutionRapportChart::setPoints(const QList<PointEvolutionRapport>& points,
                                      const QString& granularite) {
    m_legendes.clear();
    m_indices.clear();
    QChart* chart = m_vue->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axe : chart->axes()) {
        // `removeAxis` hands the axis back to the caller, hence the delete; without it each refill
        // would leak the old axes. The series need none, as `removeAllSeries` deletes them.
        chart->removeAxis(axe);
        delete axe;
    }
    if (points.isEmpty()) {
        m_pile->setCurrentWidget(m_vide);
        return;
    }
    auto* ventes = new QLineSeries;
    auto* benefice = new QLineSeries;
    ventes->setPen(QPen(vert, 2.5));
    benefice->setPen(QPen(bleu, 2.5));
    // Both bounds start at zero, so the scale includes the zero line even when all the figures lie
    // on one side of it.
    double bas = 0;
    double haut = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        // A figure that is not finite is drawn as zero; otherwise it would spoil the bounds and
        // the scale computed from them.
        const double ca = std::isfinite(points[i].chiffreAffaires) ? points[i].chiffreAffaires : 0.0;
        const double b = std::isfinite(points[i].benefice) ? points[i].benefice : 0.0;
        ventes->append(static_cast<double>(i), ca);
        benefice->append(static_cast<double>(i), b);
        bas = std::min({bas, ca, b});
        haut = std::max({haut, ca, b});
    }
    chart->addSeries(ventes);
    chart->addSeries(benefice);

    const int n = static_cast<int>(points.size());
    auto* axeX = new QCategoryAxis;
    axeX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // A single point would give a range of no width, so the axis then runs from 0 to 1.
    axeX->setRange(0, std::max(1, n - 1));
    axeX->setGridLineVisible(true);
    m_indices = indicesLegendes(n);
    for (const int i : m_indices) {
        const QString l = legendePoint(points[i].periode, granularite);
        // `m_legendes` stays in step with `m_indices`, repeated captions included, while the axis
        // may hold fewer.
        m_legendes << l;
        // Two points of one caption cannot share a category; the first one keeps it.
        if (!axeX->categoriesLabels().contains(l)) {
            axeX->append(l, i);
        }
    }
    // Five steps of a round size from the lowest value to the highest.
    if (haut - bas < 1) {
        haut = bas + 1;
    }
    // A quarter of the span is rounded up to a whole multiple of its power of ten, and the start
    // is lowered to a multiple of that step. From -50 to 870 the quarter is 230, the step 300 and
    // the start -300, which gives marks at -300, 0, 300, 600 and 900.
    const double brut = (haut - bas) / 4;
    const double puissance = std::pow(10, std::floor(std::log10(brut)));
    const double pasY = std::ceil(brut / puissance) * puissance;
    const double debut = std::floor(bas / pasY) * pasY;
    auto* axeY = new QCategoryAxis;
    axeY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    double fin = debut;
    // Four steps cover the span and lowering the start adds less than one, so five are enough; the
    // loop stops at the first mark that reaches the highest value.
    for (int k = 0; k <= 5 && fin < haut + pasY; ++k) {
        fin = debut + k * pasY;
        const QString l = legendeValeur(fin);
        if (!axeY->categoriesLabels().contains(l)) {
            axeY->append(l, fin);
        }
        if (fin >= haut) {
            break;
        }
    }
    axeY->setRange(debut, std::max(fin, haut));
    axeY->setGridLineVisible(true);
    const QFont police = font();
    axeX->setLabelsFont(police);
    axeY->setLabelsFont(police);
    chart->addAxis(axeX, Qt::AlignBottom);
    chart->addAxis(axeY, Qt::AlignLeft);
    // A series can only be attached to an axis once the chart holds both, so this follows
    // `addSeries` and `addAxis`. Sharing the axes puts the two lines on one scale.
    for (QLineSeries* s : {ventes, benefice}) {
        s->attachAxis(axeX);
        s->attachAxis(axeY);
    }
    m_pile->setCurrentWidget(m_graphique);
}

} // namespace zelvan
