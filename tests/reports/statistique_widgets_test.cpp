/*
 * Drives the statistics card and charts through their public methods and reads back what they
 * would display. Static helpers such as puce(), indicesEtiquettes() and preparer() are checked on
 * plain values, then the widgets are fed through afficher(), setPoints() or setCategories(). Tests
 * that feed one widget several times check that each call replaces the previous state, including a
 * selection or a running animation. No state is shared between tests, but Qt needs a QApplication
 * before a widget is built.
 */
#include "core/statistique_format.h"
#include "reports/ui/statistique_charts.h"
#include "reports/ui/statistique_kpi_card.h"
#include "ui/theme/module_theme.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

using namespace zelvan;

namespace {

struct CasPuce {
    std::optional<double> valeur;
    const char* texte;
    QRgb couleur;
};

// The chip writes a dot where formatMontant writes a comma, and signs zero with a plus. 12.25 and
// -3.25 are exact in binary, so both show a half going away from zero.
TEST(StatistiqueKpiCardTest, LaPuceSuitLeSigneDeLaVariation) {
    const CasPuce cas[] = {
        {std::nullopt, "Nouveau", ModuleTheme::primary},
        {12.3, "+12.3 %", ModuleTheme::success},
        {12.25, "+12.3 %", ModuleTheme::success},
        {-3.25, "-3.3 %", ModuleTheme::error},
        {0.0, "+0.0 %", ModuleTheme::hint},
    };
    for (const CasPuce& c : cas) {
        // An empty optional inside VariationStatistique is a variation without a percentage. That
        // differs from having no variation at all, which hides the chip.
        const StatistiqueKpiCard::Puce puce = StatistiqueKpiCard::puce(VariationStatistique{c.valeur});
        EXPECT_EQ(puce.texte, QString::fromUtf8(c.texte)) << c.texte;
        EXPECT_EQ(puce.couleur, QColor::fromRgb(c.couleur)) << c.texte;
    }
}

TEST(StatistiqueKpiCardTest, UneCarteSansVariationNAPasDePuce) {
    StatistiqueKpiCard carte(Glyphes::Glyphe::Billets);
    carte.afficher(QStringLiteral("Chiffre d’affaires"), formatMontant(1500), VariationStatistique{});
    // The card is never shown here, and a child of an unshown widget reports isVisible() as false,
    // so puceVisible() has to answer independently of that.
    EXPECT_TRUE(carte.puceVisible());
    EXPECT_EQ(carte.textePuce(), QStringLiteral("Nouveau"));
    EXPECT_EQ(carte.valeur(), QStringLiteral("1 500 FCFA"));
    EXPECT_EQ(carte.accessibleName(), QStringLiteral("Chiffre d’affaires"));

    // Reusing the card checks that the second call clears the old chip text as well as hiding the
    // chip.
    carte.afficher(QStringLiteral("Panier moyen"), formatMontant(0), std::nullopt,
                   QStringLiteral("2 rupture(s)"));
    EXPECT_FALSE(carte.puceVisible());
    EXPECT_TRUE(carte.textePuce().isEmpty());
    EXPECT_EQ(carte.sousTitre(), QStringLiteral("2 rupture(s)"));
}

// The step is n / 5 rounded up, so there are at most five labels: 24 points give a step of 5, and
// 31 give 7, ending at index 28 and not at the last point.
TEST(StatistiqueLineChartTest, LesEtiquettesTombentTousLesPasDeNSurCinq) {
    const struct {
        int n;
        QList<int> indices;
    } cas[] = {
        {1, {0}}, {5, {0, 1, 2, 3, 4}}, {6, {0, 2, 4}}, {24, {0, 5, 10, 15, 20}}, {31, {0, 7, 14, 21, 28}}};
    for (const auto& c : cas) {
        EXPECT_EQ(StatistiqueLineChart::indicesEtiquettes(c.n), c.indices) << c.n;
    }

    StatistiqueLineChart courbe(true);
    QList<StatistiquePoint> heures;
    for (int h = 0; h < 24; ++h) {
        // The only hour with sales is 9, which carries no label. One non-zero point is enough to
        // draw the chart.
        heures << StatistiquePoint{QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')),
                                   h == 9 ? 2500.0 : 0.0, h == 9 ? 500.0 : 0.0};
    }
    courbe.setPoints(heures);
    EXPECT_FALSE(courbe.videAffiche());
    EXPECT_EQ(courbe.etiquettes(), (QStringList{"00", "05", "10", "15", "20"}));
}

TEST(StatistiqueLineChartTest, DesPointsTousNulsMontrentLeTexteSansVente) {
    StatistiqueLineChart courbe(false);
    courbe.setPoints({{QStringLiteral("01"), 0, 0}, {QStringLiteral("02"), 0, 0}});
    EXPECT_TRUE(courbe.videAffiche());
    EXPECT_EQ(courbe.texteVide()->text(), QStringLiteral("Aucune vente pour cette période"));
    // A point counts as soon as either value differs from zero, so a loss of 200 without revenue
    // still draws.
    courbe.setPoints({{QStringLiteral("01"), 0, -200}});
    EXPECT_FALSE(courbe.videAffiche());
    courbe.setPoints({});
    EXPECT_TRUE(courbe.videAffiche());
}

// A page reloads its charts while the last ones are still drawing in: the lines being replaced
// must not be read by their animation once they are gone.
TEST(StatistiqueLineChartTest, DesPointsRemplacesPendantLeurAnimationSAffichentSansLireLesAnciens) {
    StatistiqueLineChart courbe(true);
    courbe.resize(640, 320);
    courbe.show();
    // An unexposed window gets no painting, so the animation under test would not be drawn.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&courbe));
    const auto serie = [](int n, double facteur) {
        QList<StatistiquePoint> points;
        for (int i = 0; i < n; ++i) {
            points << StatistiquePoint{QStringLiteral("%1").arg(i + 1), facteur * (i + 1), facteur * i / 2};
        }
        return points;
    };
    // Each reload lands a few milliseconds into the previous one's animation of 150 ms, and
    // the events between two reloads run without any deferred deletion.
    for (int tour = 0; tour < 6; ++tour) {
        // The lengths alternate so that an index kept from the 31-point series would not fit the
        // 12-point one.
        courbe.setPoints(serie(tour % 2 == 0 ? 12 : 31, 100.0 * (tour + 1)));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 40) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
    }
    // Twice the animation's length lets the last one finish. Unlike processEvents(), qWait() also
    // delivers pending deleteLater() deletions.
    QTest::qWait(300);
    EXPECT_FALSE(courbe.videAffiche());
    // Round 5 is odd and leaves 31 points. Indices 0, 7, 14, 21 and 28 carry the labels i + 1.
    EXPECT_EQ(courbe.etiquettes(), (QStringList{"1", "8", "15", "22", "29"}));
}

// Values rise with i, so preparer() has to reverse the order. A count of 1 each makes the count of
// a group equal to the number of categories merged.
QList<StatistiqueCategorie> categories(int n) {
    QList<StatistiqueCategorie> r;
    for (int i = 1; i <= n; ++i) {
        r << StatistiqueCategorie{QStringLiteral("C%1").arg(i), 100.0 * i, i, 1};
    }
    return r;
}

TEST(StatistiquePieChartTest, AuDelaDeHuitLesPlusPetitesSontRegroupeesDansAutres) {
    const QList<StatistiqueCategorie> neuf = StatistiquePieChart::preparer(categories(9));
    ASSERT_EQ(neuf.size(), 8);
    EXPECT_EQ(neuf.first().nom, QStringLiteral("C9"));
    // "Autres" ties with C3 at 300 and still comes last.
    EXPECT_EQ(neuf.last().nom, QStringLiteral("Autres"));
    // C1 and C2 are the two smallest: their sums make "Autres".
    EXPECT_DOUBLE_EQ(neuf.last().valeur, 300.0);
    EXPECT_EQ(neuf.last().quantite, 3);
    EXPECT_EQ(neuf.last().nombre, 2);

    const QList<StatistiqueCategorie> huit = StatistiquePieChart::preparer(categories(8));
    ASSERT_EQ(huit.size(), 8);
    EXPECT_EQ(huit.last().nom, QStringLiteral("C1"));

    // Zero and negative values have no share of a ring, so only C1 and C2 remain, largest first.
    QList<StatistiqueCategorie> melange = categories(2);
    melange << StatistiqueCategorie{QStringLiteral("Perte"), -50, 1, 1}
            << StatistiqueCategorie{QStringLiteral("Nulle"), 0, 0, 0};
    const QList<StatistiqueCategorie> gardees = StatistiquePieChart::preparer(melange);
    ASSERT_EQ(gardees.size(), 2);
    EXPECT_EQ(gardees[0].nom, QStringLiteral("C2"));
}

TEST(StatistiquePieChartTest, LaLegendeSelectionneUneSectionQuUnRechargementEfface) {
    StatistiquePieChart donut;
    donut.resize(400, 600);
    donut.setCategories({{QStringLiteral("Épicerie"), 3000, 4, 2}, {QStringLiteral("Hygiène"), 1000, 3, 1}});
    ASSERT_FALSE(donut.videAffiche());
    const QList<QWidget*> lignes = donut.lignesLegende();
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[0]->accessibleName(), QStringLiteral("Épicerie 75.0 % · 3 000 FCFA"));
    QTest::mouseClick(lignes[1], Qt::LeftButton);
    EXPECT_EQ(donut.selection(), 1);
    EXPECT_EQ(donut.detail()->text(), QStringLiteral("Hygiène : 1 000 FCFA · 3 unité(s) · 1 élément(s)"));

    // The ring at 12 o'clock, a little to the right, is the first section; the hole is none.
    const QPointF centre(105, 105);
    // The first section has 3000 of 4000, so it sweeps 270 degrees clockwise from the top. Five
    // pixels left of the top therefore falls at the end of the second section.
    EXPECT_EQ(donut.donut()->sectionEn(centre + QPointF(5, -80)), 0);
    EXPECT_EQ(donut.donut()->sectionEn(centre + QPointF(-5, -80)), 1);
    EXPECT_EQ(donut.donut()->sectionEn(centre), -1);

    // Index 1 does not exist in the new list, so a kept selection would point past its end.
    donut.setCategories({{QStringLiteral("Frais"), 500, 1, 1}});
    EXPECT_EQ(donut.selection(), -1);
    EXPECT_TRUE(donut.detail()->isHidden());

    donut.setCategories({{QStringLiteral("Perte"), -10, 1, 1}});
    EXPECT_TRUE(donut.videAffiche());
    EXPECT_EQ(donut.texteVide()->text(), QStringLiteral("Aucune donnée disponible pour cette période."));
}

} // namespace
