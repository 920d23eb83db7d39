// The label product choice on 100 000 products: one keystroke of its filter (one to four
// letters, then a barcode) in the page's model against a bare scan of the same precomputed
// lower-case keys, and the slowest keystroke of each round against 50 ms.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"

#include "app/application_services.h"
#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/ui/etiquettes_produits_modele.h"
#include "platform/fuseau_horaire_processus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvan;

namespace {

// Loads the products once into a shared fixture and times the filter of its model in two ways,
// next to a plain loop over key vectors copied from the same model. The benchmarks take the
// fixture and the query list from function-local statics, so they work on identical data. The main
// function creates the application object first, builds the fixture, runs the benchmarks through a
// collecting reporter, and then asks that reporter for ratios by benchmark name.
constexpr int kProduitsLabelPages = 100'000;

struct BancLabelPages {
    // The lambda is called on the spot so that one field of the volumes can be changed while the
    // others keep their defaults.
    mesure::BancDonnees donnees{[] {
        mesure::Volumes v;
        v.produits = kProduitsLabelPages;
        return v;
    }()};
    std::unique_ptr<EtiquettesProduitsModele> modele;
    QList<Produit> produits;

    BancLabelPages() {
        // The session is opened with its permissions before the product list is read through the
        // catalogue service.
        donnees.connecter({QStringLiteral("produits.voir"), QStringLiteral("codes_produits.voir")});
        produits = donnees.services().catalogue().produits().recupererProduits();
        modele = std::make_unique<EtiquettesProduitsModele>();
        modele->setProduits(produits);
        std::printf("products in the model: %lld\n", static_cast<long long>(modele->produits().size()));
    }
};

BancLabelPages& bancLabelPages() {
    static BancLabelPages b;
    return b;
}

// The benchmarks walk this list with k++ % size: k = 0 gives "p", k = 4 the barcode and k = 5 "p"
// again, so the mean mixes broad and narrow queries.
const QStringList& frappesLabelPages() {
    static const QStringList f{QStringLiteral("p"), QStringLiteral("pr"), QStringLiteral("pro"),
                               QStringLiteral("prod"), QStringLiteral("6000000050000")};
    return f;
}

void BM_FiltreEtiquettes(benchmark::State& state) {
    EtiquettesProduitsModele& m = *bancLabelPages().modele;
    qsizetype k = 0;
    for (auto _ : state) {
        m.filtrer(frappesLabelPages().at(k++ % frappesLabelPages().size()));
        benchmark::DoNotOptimize(m.rowCount());
    }
}

// The bare scan: the same three lower-case keys per product, computed once, the same test,
// the kept indices.
void BM_BalayageNuLabelPages(benchmark::State& state) {
    std::vector<QString> noms;
    std::vector<QString> codes;
    std::vector<QString> categories;
    for (const Produit& p : bancLabelPages().modele->produits()) {
        noms.push_back(p.nom.toLower());
        codes.push_back(p.codeBarres.toLower());
        categories.push_back(p.categorie.toLower());
    }
    qsizetype k = 0;
    for (auto _ : state) {
        const QString requete = frappesLabelPages().at(k++ % frappesLabelPages().size()).trimmed().toLower();
        std::vector<int> lignes;
        // Room for a query that keeps every product, so the scan does not pay for growing the
        // vector.
        lignes.reserve(noms.size());
        for (size_t i = 0; i < noms.size(); ++i) {
            if (requete.isEmpty() || noms[i].contains(requete) || codes[i].contains(requete) ||
                categories[i].contains(requete))
                lignes.push_back(static_cast<int>(i));
        }
        benchmark::DoNotOptimize(lignes.data());
    }
}

// Each iteration types the five queries and counts only the slowest of them.
void BM_FrappeLaPlusLente(benchmark::State& state) {
    EtiquettesProduitsModele& m = *bancLabelPages().modele;
    for (auto _ : state) {
        qint64 pire = 0;
        for (const QString& f : frappesLabelPages()) {
            QElapsedTimer t;
            t.start();
            m.filtrer(f);
            benchmark::DoNotOptimize(m.rowCount());
            pire = std::max(pire, t.nsecsElapsed());
        }
        // Manual time is expected in seconds: a slowest keystroke of 12 000 000 ns is reported as
        // 0.012. Without this call, UseManualTime below would have nothing to count.
        state.SetIterationTime(static_cast<double>(pire) / 1e9);
    }
}

} // namespace

BENCHMARK(BM_BalayageNuLabelPages)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FiltreEtiquettes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrappeLaPlusLente)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

ZELVAN_BANC_PRINCIPAL(label_pages_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    FuseauHoraireProcessus::fixer();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built here, after the application object exists and before the first benchmark, so the
    // loading happens ahead of the runs.
    bancLabelPages();
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    // The strings must match the registered function names, so renaming a benchmark means changing
    // them here too.
    releve.ratio("label_products_filter_vs_bare", "BM_FiltreEtiquettes", "BM_BalayageNuLabelPages", "2");
    releve.ratioSecondes("label_products_keystroke_vs_50ms", "BM_FrappeLaPlusLente", 0.050, "1");
    return 0;
}
