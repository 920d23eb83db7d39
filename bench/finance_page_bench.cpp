// The financial dashboard page on 1 000 000 sale lines (three years of history), shown in a
// window: the page pushed on a navigator for "Cette année" until its cards and both charts show,
// against the same service calls made alone on the same thread; and the evolution chart drawn
// again after a series chip is toggled, on a daily series of 366 points, against building the
// two line series bare.
#include "app/application_services.h"
#include "banc.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "finance/services_documents_finance.h"
#include "finance/services_finance.h"
#include "finance/tableau_financier_service.h"
#include "finance/ui/tableau_financier_page.h"
#include "security/services_securite.h"
#include "ui/navigator.h"

#include "banc_donnees.h"
#include "banc_finance.h"
#include "fenetre_banc.h"
#include "releve_ratios.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDeadlineTimer>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvan;
using namespace zelvan::mesure;

namespace {

// "Aujourd'hui" of the seeded history: its year is the last of the three.
const QDate kAujourdhui(2025, 11, 15);
constexpr int kPointsJournaliers = 366;
constexpr int kDelaiMaxMs = 600'000;

std::unique_ptr<BancDonnees> g_banc;

BancDonnees& bancPage() {
    if (!g_banc) {
        g_banc = std::make_unique<BancDonnees>(volumesFinance());
        semerHistoriqueFinance(*g_banc);
        g_banc->connecter({QStringLiteral("finances.statistiques"), QStringLiteral("finances.benefices"),
                           QStringLiteral("finances.valeur_stock")});
    }
    return *g_banc;
}

TableauFinancierPage* nouvellePage(BancDonnees& b) {
    ApplicationServices& s = b.services();
    return new TableauFinancierPage(
        TableauFinancierPage::Services{s.finance().tableauFinancier(), s.documentsFinance().excel(),
                                       s.documentsFinance().pdf(), s.core().reglages(),
                                       s.securite().contexteSecurite()},
        {}, kAujourdhui);
}

using Fenetre = mesure::FenetreBanc;

// Its figures and both charts on screen; on a file without any activity, the evolution card
// shows its "no data" text in place of its chart.
bool affichee(const TableauFinancierPage& page, bool avecActivite = true) {
    return page.chargementsTermines() > 0 && !page.chargement() && page.comparaison() &&
           (page.graphiqueEvolution() || !avecActivite) && page.graphiqueComparaison();
}

// Turns the event loop until the page shows its figures. The loop sleeps between events (a 2 ms
// beat wakes it): spinning would take a core from the worker that reads the year.
void attendreAffichage(const TableauFinancierPage& page, bool avecActivite = true) {
    const QDeadlineTimer limite(kDelaiMaxMs);
    QTimer battement;
    battement.start(2);
    while (!affichee(page, avecActivite) && !limite.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    battement.stop();
}

void pageAnnee(benchmark::State& state, BancDonnees& b, bool avecActivite) {
    Fenetre f;
    for (auto _ : state) {
        auto* page = nouvellePage(b);
        page->selectionnerPeriode(PeriodeFinanciere::annee);
        f.navigateur.push(page);
        attendreAffichage(*page, avecActivite);
        // Its cards and charts laid out and painted once.
        QCoreApplication::processEvents();
        page->repaint();
        if (!affichee(*page, avecActivite)) {
            state.SkipWithError("the page never showed its figures");
            break;
        }
        state.PauseTiming();
        f.navigateur.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_PageAnnee(benchmark::State& state) {
    pageAnnee(state, bancPage(), true);
}

// The floor under that figure: the same page and year on a file without any sale, purchase,
// expense or product, whose reads answer at once; what is left is the page building, filling
// and painting its cards and its comparison chart (the evolution card shows its text).
std::unique_ptr<BancDonnees> g_bancVide;

void BM_PageAnneeFichierVide(benchmark::State& state) {
    if (!g_bancVide) {
        g_bancVide = std::make_unique<BancDonnees>(Volumes{});
        g_bancVide->connecter({QStringLiteral("finances.statistiques"), QStringLiteral("finances.benefices"),
                               QStringLiteral("finances.valeur_stock")});
    }
    pageAnnee(state, *g_bancVide, false);
}

// What the page's load asks of the services for the same year, on the calling thread.
void BM_ServicesAnnee(benchmark::State& state) {
    BancDonnees& b = bancPage();
    ApplicationServices& s = b.services();
    const PlageJours plage = ReglesPeriodeFinanciere::plagePeriode(PeriodeFinanciere::annee, kAujourdhui);
    const PlageJours precedente =
        ReglesPeriodeFinanciere::periodePrecedente(PeriodeFinanciere::annee, plage.debut, plage.fin);
    const auto minuit = [](const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::LocalTime); };
    for (auto _ : state) {
        auto c = s.finance().tableauFinancier().recupererComparaison(
            minuit(plage.debut), minuit(plage.fin), minuit(precedente.debut), minuit(precedente.fin));
        auto serie =
            s.finance().tableauFinancier().recupererSerieFinanciere(minuit(plage.debut), minuit(plage.fin));
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(serie.points.size());
        benchmark::DoNotOptimize(s.core().reglages().chargerDevise());
    }
}

// 366 days of 2024, each with its figures.
SerieFinanciereResultat serieJournaliere() {
    SerieFinanciereResultat serie;
    serie.granularite = GranulariteFinanciere::jour;
    for (int i = 0; i < kPointsJournaliers; ++i) {
        PointSerieFinanciere p;
        p.debut = QDateTime(QDate(2024, 1, 1).addDays(i), QTime(0, 0), Qt::LocalTime);
        p.chiffreAffaires = 150'000 + (i * 7919) % 50'000;
        p.coutDesVentes = p.chiffreAffaires * 0.6;
        p.beneficeBrut = p.chiffreAffaires - p.coutDesVentes;
        p.depenses = 10'000 + (i * 31) % 5'000;
        p.beneficeNet = p.beneficeBrut - p.depenses;
        p.achats = 80'000 + (i * 13) % 20'000;
        p.encaissements = p.chiffreAffaires;
        p.decaissements = p.achats + p.depenses;
        serie.points << p;
    }
    return serie;
}

void BM_BasculeSerieGraphique(benchmark::State& state) {
    BancDonnees& b = bancPage();
    Fenetre f;
    auto* page = nouvellePage(b);
    page->selectionnerPeriode(PeriodeFinanciere::annee);
    f.navigateur.push(page);
    attendreAffichage(*page);
    page->appliquerSerie(serieJournaliere(), {QDate(2024, 1, 1), QDate(2024, 12, 31)});
    QCoreApplication::processEvents();
    if (!page->serie() || page->serie()->points.size() != kPointsJournaliers || !page->graphiqueEvolution()) {
        state.SkipWithError("the daily series is not drawn");
        return;
    }
    for (auto _ : state) {
        // Net profit off, then on again: one then two lines.
        page->basculerSerie(SerieGraphique::beneficeNet);
        QCoreApplication::processEvents();
        if (!page->graphiqueEvolution()) {
            state.SkipWithError("the chart was not drawn again");
            break;
        }
    }
    f.navigateur.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The bare side: the two line series of the same 366 points, built and dropped.
void BM_SeriesNues(benchmark::State& state) {
    const SerieFinanciereResultat serie = serieJournaliere();
    for (auto _ : state) {
        QLineSeries chiffre;
        QLineSeries benefice;
        for (int i = 0; i < serie.points.size(); ++i) {
            chiffre.append(i, serie.points[i].chiffreAffaires);
            benefice.append(i, serie.points[i].beneficeNet);
        }
        benchmark::DoNotOptimize(chiffre.count() + benefice.count());
    }
}

// The floor under the toggle: a bare chart of the same size, one line of the same 366 points,
// emptied then filled again in turn and the events run, as a toggle must at least do. The chart
// sits in a scene that no view shows, as the page's sits below the window's fold: its items
// follow the points and nothing is painted, on either side.
void BM_BasculeGraphiqueNu(benchmark::State& state) {
    const SerieFinanciereResultat serie = serieJournaliere();
    QList<QPointF> points;
    for (int i = 0; i < serie.points.size(); ++i) {
        points << QPointF(i, serie.points[i].beneficeNet);
    }
    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->legend()->hide();
    chart->resize(1000, 320);
    auto* ligne = new QLineSeries;
    ligne->replace(points);
    chart->addSeries(ligne);
    chart->createDefaultAxes();
    QCoreApplication::processEvents();
    bool pleine = true;
    for (auto _ : state) {
        if (pleine) {
            ligne->clear();
        } else {
            ligne->replace(points);
        }
        pleine = !pleine;
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_PageAnnee)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PageAnneeFichierVide)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ServicesAnnee)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BasculeSerieGraphique)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SeriesNues)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BasculeGraphiqueNu)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

ZELVAN_BANC_PRINCIPAL(finance_page_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    g_banc.reset();
    g_bancVide.reset();
    releve.ratio("finance_page_year_vs_services", "BM_PageAnnee", "BM_ServicesAnnee", "1.2");
    // The page cannot show before the services have read: their time plus the page's own with
    // nothing to read is a floor under the first figure; above the goal, the goal is out of reach.
    releve.ratioSomme("finance_page_year_floor_services_plus_empty_page", "BM_ServicesAnnee",
                      "BM_PageAnneeFichierVide", "BM_ServicesAnnee", "1.2");
    releve.ratio("finance_chart_toggle_vs_bare_series", "BM_BasculeSerieGraphique", "BM_SeriesNues", "2");
    // Above the goal, this says a bare chart's own update for one such line already costs more.
    releve.ratio("finance_chart_toggle_bare_chart_floor_vs_bare_series", "BM_BasculeGraphiqueNu",
                 "BM_SeriesNues", "2");
    benchmark::Shutdown();
    return 0;
}
