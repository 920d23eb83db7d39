// The stock valuation page on 100 000 valued products, shown in a window: one keystroke of its
// search (the full list filtered and laid out again) against a bare filter and sort of the same
// records over their folded names, and a redraw with nothing changed (the same sort chosen
// again, which reuses the computed list) against the repaint of an empty widget of the same
// size. The statistics pages' own loads are not measured here yet.
#include "app/application_services.h"
#include "banc.h"
#include "catalogue/services_catalogue.h"
#include "core/services_core.h"
#include "core/texte_recherche.h"
#include "platform/fuseau_horaire_processus.h"
#include "reports/ui/valorisation_stock_page.h"
#include "security/services_securite.h"

#include "banc_donnees.h"
#include "releve_ratios.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvan;
using namespace zelvan::mesure;

namespace {

constexpr int kProduitsValorisation = 100'000;

std::unique_ptr<BancDonnees> g_bancValorisation;
std::unique_ptr<QMainWindow> g_fenetreValorisation;
ValorisationStockPage* g_pageValorisation = nullptr;

ValorisationStockPage& pageValorisation() {
    if (!g_pageValorisation) {
        Volumes v;
        v.produits = kProduitsValorisation;
        g_bancValorisation = std::make_unique<BancDonnees>(v);
        g_bancValorisation->connecter({QStringLiteral("finances.valeur_stock")});
        ApplicationServices& s = g_bancValorisation->services();
        g_fenetreValorisation = std::make_unique<QMainWindow>();
        g_pageValorisation = new ValorisationStockPage(s.catalogue().produits(), s.core().reglages(),
                                                       s.securite().contexteSecurite());
        g_fenetreValorisation->setCentralWidget(g_pageValorisation);
        g_fenetreValorisation->resize(1366, 768);
        g_fenetreValorisation->show();
        const QDeadlineTimer limite(600'000);
        while (g_pageValorisation->chargement() && !limite.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        g_pageValorisation->basculerProduits();
        QCoreApplication::processEvents();
    }
    return *g_pageValorisation;
}

const QString kFrappes[] = {QStringLiteral("produit 1"), QStringLiteral("produit 12")};

void BM_ValorisationFrappe(benchmark::State& state) {
    ValorisationStockPage& page = pageValorisation();
    if (!page.analyse() || page.analyse()->produits.size() < kProduitsValorisation / 2) {
        state.SkipWithError("the valuation did not load");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        page.setRecherche(kFrappes[i++ % 2]);
        benchmark::DoNotOptimize(page.produitsAffiches().size());
    }
}

// The same records filtered on their folded names and categories, then sorted by value.
void BM_FiltreTriNu(benchmark::State& state) {
    ValorisationStockPage& page = pageValorisation();
    if (!page.analyse()) {
        state.SkipWithError("the valuation did not load");
        return;
    }
    const QList<ValorisationProduit>& produits = page.analyse()->produits;
    QList<QPair<QString, QString>> plies;
    for (const ValorisationProduit& p : produits) {
        plies << qMakePair(TexteRecherche::plier(p.nom), TexteRecherche::plier(p.categorie));
    }
    int i = 0;
    for (auto _ : state) {
        const QString cle = kFrappes[i++ % 2];
        QList<ValorisationProduit> r;
        for (qsizetype k = 0; k < produits.size(); ++k) {
            if (plies[k].first.contains(cle) || plies[k].second.contains(cle)) {
                r << produits[k];
            }
        }
        std::stable_sort(r.begin(), r.end(), [](const ValorisationProduit& a, const ValorisationProduit& b) {
            return a.valeur > b.valeur;
        });
        benchmark::DoNotOptimize(r.size());
    }
}

void BM_ValorisationRedessin(benchmark::State& state) {
    ValorisationStockPage& page = pageValorisation();
    for (auto _ : state) {
        page.setTri(page.tri());
        page.repaint();
    }
}

void BM_RepeintNu(benchmark::State& state) {
    pageValorisation();
    QWidget vide;
    vide.resize(g_pageValorisation->size());
    vide.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        vide.repaint();
    }
}

BENCHMARK(BM_ValorisationFrappe)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FiltreTriNu)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ValorisationRedessin)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RepeintNu)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

ZELVAN_BANC_PRINCIPAL(statistics_pages_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    FuseauHoraireProcessus::fixer();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    g_fenetreValorisation.reset();
    g_pageValorisation = nullptr;
    g_bancValorisation.reset();
    releve.ratio("valuation_search_keystroke_vs_bare_sort", "BM_ValorisationFrappe", "BM_FiltreTriNu", "1.2");
    releve.ratio("valuation_redraw_vs_bare_repaint", "BM_ValorisationRedessin", "BM_RepeintNu", "1.5");
    benchmark::Shutdown();
    return 0;
}
