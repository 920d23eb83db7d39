// The checkout's product search on 100 000 products: loading the tiles' model (the
// lower-case name and barcode keys computed once) against the bare building of the same
// keys in two vectors, and one keystroke of one to four letters or a barcode against a
// bare loop over those vectors with `contains`. A keystroke with the grid's layout and
// the painting of the tiles on screen is reported beside them.
#include "banc.h"
#include "catalogue/produit.h"
#include "sales/ui/produits_caisse_modele.h"
#include "ui/tiles/tile_grid_view.h"

#include "releve_ratios.h"
#include <QApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <vector>

using namespace zelvan;

namespace {

constexpr int kProduitsCaisseProduits = 100000;

// Names of two or three words out of a shop's vocabulary and a number, barcodes of 13
// digits: a one-letter query keeps most products, a four-letter one a few thousand.
const QList<Produit>& produits() {
    static const QList<Produit> liste = [] {
        const QStringList marques{"Nido",      "Lipton",  "Maggi",   "Jumbo",  "Vitalait",
                                  "Candia",    "Dangote", "Nescafé", "Kirène", "Casino",
                                  "Président", "Banania", "Dolima",  "Ricoré", "Lesieur"};
        const QStringList types{"Lait",   "Thé", "Bouillon", "Riz",    "Huile",    "Sucre",
                                "Café",   "Eau", "Savon",    "Farine", "Biscuits", "Sardines",
                                "Tomate", "Jus", "Pâtes",    "Beurre", "Yaourt",   "Sel"};
        const QStringList formats{"1 kg", "500 g", "1,5 L", "25 cl", "sachet", "boîte", "carton", "lot de 6"};
        QRandomGenerator aleas(20260315);
        QList<Produit> l;
        l.reserve(kProduitsCaisseProduits);
        for (int i = 0; i < kProduitsCaisseProduits; ++i) {
            Produit p;
            p.id = i + 1;
            p.nom = types.at(aleas.bounded(types.size())) + QLatin1Char(' ') +
                    marques.at(aleas.bounded(marques.size())) + QLatin1Char(' ') +
                    formats.at(aleas.bounded(formats.size())) + QStringLiteral(" n°%1").arg(i);
            p.categorie = QStringLiteral("Épicerie");
            p.prixVente = 100 + aleas.bounded(5000);
            p.stock = aleas.bounded(40);
            p.codeBarres = QStringLiteral("611%1").arg(static_cast<qlonglong>(i) * 7919 % 10000000000LL, 10,
                                                       10, QLatin1Char('0'));
            p.actif = i % 25 != 0;
            l << p;
        }
        return l;
    }();
    return liste;
}

// Queries of one length, each not containing the one before, so that every keystroke
// scans all the products as the bare loop does.
const QStringList& requetes(int longueur) {
    static const std::map<int, QStringList> parLongueur{
        {1, {"a", "o", "e", "1"}},
        {2, {"ri", "ca", "la", "42"}},
        {3, {"lai", "riz", "can", "123"}},
        {4, {"lait", "nido", "sach", "4213"}},
        {0, {"6110000791900", "6110007919000", "6110079190000"}},
    };
    return parLongueur.at(longueur);
}

ProduitsCaisseModele& modeleCaisseProduits() {
    static ProduitsCaisseModele* m = [] {
        auto* modeleCaisseProduits = new ProduitsCaisseModele;
        modeleCaisseProduits->setProduits(produits());
        return modeleCaisseProduits;
    }();
    return *m;
}

struct Cles {
    std::vector<QString> noms;
    std::vector<QString> codes;
};

Cles cles() {
    Cles c;
    c.noms.reserve(kProduitsCaisseProduits);
    c.codes.reserve(kProduitsCaisseProduits);
    for (const Produit& p : produits()) {
        c.noms.push_back(p.nom.toLower());
        c.codes.push_back(p.codeBarres.toLower());
    }
    return c;
}

void BM_ChargementModele(benchmark::State& state) {
    ProduitsCaisseModele m;
    for (auto _ : state) {
        m.setProduits(produits());
        benchmark::DoNotOptimize(m.rowCount());
    }
}

void BM_ChargementNu(benchmark::State& state) {
    for (auto _ : state) {
        Cles c = cles();
        benchmark::DoNotOptimize(c.noms.data());
    }
}

void BM_FiltreModele(benchmark::State& state) {
    ProduitsCaisseModele& m = modeleCaisseProduits();
    const QStringList& q = requetes(static_cast<int>(state.range(0)));
    qsizetype i = 0;
    qint64 lignes = 0;
    for (auto _ : state) {
        m.filtrer(q.at(i++ % q.size()));
        lignes += m.rowCount();
    }
    state.counters["tuiles"] =
        benchmark::Counter(static_cast<double>(lignes) / static_cast<double>(state.iterations()));
}

// The bare loop: the same keys, the same test, the indices kept.
void BM_BoucleNueCaisseProduits(benchmark::State& state) {
    static const Cles c = cles();
    const QStringList& q = requetes(static_cast<int>(state.range(0)));
    qsizetype k = 0;
    for (auto _ : state) {
        const QString requete = q.at(k++ % q.size()).trimmed().toLower();
        std::vector<int> lignes;
        lignes.reserve(c.noms.size());
        for (size_t i = 0; i < c.noms.size(); ++i) {
            if (c.noms[i].contains(requete) || c.codes[i].contains(requete)) {
                lignes.push_back(static_cast<int>(i));
            }
        }
        benchmark::DoNotOptimize(lignes.data());
    }
}

// What the cashier waits for: the filter, the grid's layout of the tiles kept and the
// painting of the tiles on screen.
void BM_FrappeGrille(benchmark::State& state) {
    static TileGridView* vue = [] {
        auto* v = new TileGridView;
        v->setModele(&modeleCaisseProduits());
        v->resize(1000, 700);
        v->show();
        QApplication::processEvents();
        return v;
    }();
    const QStringList& q = requetes(static_cast<int>(state.range(0)));
    qsizetype i = 0;
    for (auto _ : state) {
        modeleCaisseProduits().filtrer(q.at(i++ % q.size()));
        vue->doItemsLayout();
        vue->viewport()->repaint();
    }
}

} // namespace

BENCHMARK(BM_ChargementNu)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ChargementModele)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BoucleNueCaisseProduits)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_FiltreModele)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_FrappeGrille)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);

ZELVAN_BANC_PRINCIPAL(caisse_produits_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    produits();
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    const auto temps = [&](const std::string& nom) {
        // Milliseconds, as the benchmarks print them; 0 when one did not run.
        return releve.temps(nom).value_or(0.0) / 1e6;
    };
    const char* noms[] = {"code_barres", "1_lettre", "2_lettres", "3_lettres", "4_lettres"};
    const double chargement = temps("BM_ChargementModele");
    const double chargementNu = temps("BM_ChargementNu");
    std::printf("load of 100000 products into the model %.1f ms, bare keys %.1f ms\n", chargement,
                chargementNu);
    for (int k = 0; k <= 4; ++k) {
        const std::string arg = std::string("/").append(std::to_string(k));
        std::printf("keystroke %s: filter %.2f ms, bare loop %.2f ms", noms[k],
                    temps("BM_FiltreModele" + arg), temps("BM_BoucleNueCaisseProduits" + arg));
        if (const double grille = temps("BM_FrappeGrille" + arg); grille > 0) {
            std::printf(", with the grid's layout and painting %.2f ms", grille);
        }
        std::printf(" (goal 50 ms)\n");
    }
    if (chargementNu > 0) {
        std::printf("ratio chargement_caisse %.2f goal 2\n", chargement / chargementNu);
    }
    for (int k = 0; k <= 4; ++k) {
        const std::string arg = std::string("/").append(std::to_string(k));
        if (const double nu = temps("BM_BoucleNueCaisseProduits" + arg); nu > 0) {
            std::printf("ratio filtre_caisse_%s %.2f goal 2\n", noms[k], temps("BM_FiltreModele" + arg) / nu);
        }
    }
    return 0;
}
