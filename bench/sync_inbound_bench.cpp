// Pulled changes applied by the inbound loop: 10 000 product changes in pages of 500 against
// bare prepared upserts of the same rows in the same page transactions; the same pull with one
// refused change per page against none; and the longest hold of the business database by one
// slice against 50 ms.
#include "banc.h"
#include "catalogue/projection_produits.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/horloge.h"
#include "sync/sync_wire.h"
#include "sync_engine/application_entrante_service.h"
#include "sync_engine/sqlite_conflict_repository.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvan;

namespace {

// The page size must divide the number of changes exactly: 10000 / 500 gives 20 pages, and an
// integer division with a remainder would silently drop the last changes.
constexpr int kChangements = 10000;
constexpr int kPage = 500;

// Milliseconds, one entry per iteration, taken by this file's own clock. The ratios at the end
// come from these lists and not from the library's table.
std::vector<double> g_boucle, g_brut, g_propre, g_empoisonne;
// In milliseconds, the largest value over both the clean and the poisoned pulls.
double g_tenueMax = 0;
// The log's checkpoints, which run as tasks of their own between two slices.
int g_points = 0;
double g_pointMax = 0;

using Horloge_ = std::chrono::steady_clock;

// One database and one inbound service shared by all four benchmarks. Rows pile up from one run to
// the next, and `serie` keeps each run's ids apart from those of the runs before.
struct BancEntrant {
    QTemporaryDir dossier;
    HorlogeSysteme horloge;
    std::unique_ptr<DatabaseHelper> helper;
    std::unique_ptr<SqliteConflictRepository> conflits;
    ProjectionProduits produits;
    std::unique_ptr<ApplicationEntranteService> entrant;
    int serie = 0;

    BancEntrant() {
        DatabaseLocation location;
        location.applicationSupportFolder = dossier.filePath(QStringLiteral("app"));
        location.defaultFolder = dossier.filePath(QStringLiteral("default"));
        location.appData = std::optional<QString>{};
        helper = std::make_unique<DatabaseHelper>(location);
        // Asked for while the bench is being built, so that the cost of the first call falls
        // before the clocks in `appliquer` and `brut` start.
        helper->database();
        conflits = std::make_unique<SqliteConflictRepository>(*helper, horloge);
        // Every entity type is sent to the product projection, which is enough here because the
        // pulls carry nothing but products.
        entrant = std::make_unique<ApplicationEntranteService>(ApplicationEntranteService::Collaborateurs{
            *helper,
            [this](const QString&) -> ProjectionEntrante* { return &produits; },
            *conflits,
            horloge,
            [] {},
            {},
            {},
            {}});
    }

    // One pull of 10 000 products never seen before, in pages of 500; with `poison`, one change
    // per page carries a key outside the product's fields.
    QList<SyncPullResult> pull(bool poison) {
        // A new series for each pull makes every row an insert. Reusing one would turn the later
        // pulls into updates of known products, a different cost.
        ++serie;
        QList<SyncPullResult> pages;
        for (int p = 0; p < kChangements / kPage; ++p) {
            SyncPullResult page;
            for (int i = 0; i < kPage; ++i) {
                // The number runs on across the pages: page 3, index 7 gives 1507, hence the id
                // "s1-p1507" in the first series.
                const int n = p * kPage + i;
                SyncRemoteChange c;
                c.entityType = QStringLiteral("product");
                c.entityId = QStringLiteral("s%1-p%2").arg(serie).arg(n);
                c.serverVersion = 1;
                c.data = {{QStringLiteral("syncId"), c.entityId},
                          {QStringLiteral("nom"), QStringLiteral("Produit %1").arg(n)},
                          {QStringLiteral("categorie"), QStringLiteral("Épicerie")},
                          {QStringLiteral("prixAchat"), 500.0},
                          {QStringLiteral("prixVente"), 800.0},
                          {QStringLiteral("stock"), 12.0},
                          {QStringLiteral("actif"), 1}};
                // Index 250, so the refused change has accepted ones before and after it in its
                // page. That makes 20 refused changes in a pull of 10 000.
                if (poison && i == kPage / 2)
                    c.data.insert(QStringLiteral("nom\"; DROP TABLE produits; --"), 1);
                page.changes << c;
            }
            page.cursor = QString::number(p);
            // False on the last page alone: for p = 19, 19 + 1 < 20 does not hold.
            page.hasMore = p + 1 < kChangements / kPage;
            pages << page;
        }
        return pages;
    }

    // Applies the pages in order and answers the total time in milliseconds. With `mesurerTenue`,
    // the report of each page also feeds the global maxima and the checkpoint count, which are
    // never reset between runs.
    double appliquer(const QList<SyncPullResult>& pages, bool mesurerTenue) {
        const auto debut = Horloge_::now();
        for (const SyncPullResult& page : pages) {
            const BilanApplicationEntrante bilan = entrant->_applyPull(1, 1, page, false);
            if (mesurerTenue) {
                g_tenueMax =
                    std::max(g_tenueMax, std::chrono::duration<double, std::milli>(bilan.tenueMax).count());
                g_points += bilan.pointsDeControle;
                g_pointMax = std::max(
                    g_pointMax, std::chrono::duration<double, std::milli>(bilan.pointDeControleMax).count());
            }
        }
        return std::chrono::duration<double, std::milli>(Horloge_::now() - debut).count();
    }

    // The same rows by bare prepared upserts, one transaction per page.
    double brut() {
        // Shares the counter with `pull`, so these ids are new as well and the conflict clause of
        // the upsert does not come into play.
        ++serie;
        auto db = helper->database();
        const auto debut = Horloge_::now();
        for (int p = 0; p < kChangements / kPage; ++p) {
            // 20 transactions of 1 000 statements each, two for every product.
            db->transaction([&](DatabaseExecutor& t) {
                for (int i = 0; i < kPage; ++i) {
                    const int n = p * kPage + i;
                    t.execute(
                        QStringLiteral(
                            "INSERT INTO produits (syncId, nom, categorie, prixAchat, prixVente, stock, "
                            "stockX2, actif, entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, 0, "
                            "0, ?, 1, 1) ON CONFLICT(entrepriseId, etablissementId, syncId) DO UPDATE "
                            "SET nom = excluded.nom, categorie = excluded.categorie, prixAchat = "
                            "excluded.prixAchat, prixVente = excluded.prixVente, actif = excluded.actif"),
                        {QStringLiteral("s%1-p%2").arg(serie).arg(n), QStringLiteral("Produit %1").arg(n),
                         QStringLiteral("Épicerie"), 500.0, 800.0, 1});
                    // The inbound side must remember the version of each entity it applies, so the
                    // baseline pays for that row too.
                    t.execute(
                        QStringLiteral("INSERT OR REPLACE INTO sync_entity_state (entityType, entityId, "
                                       "serverVersion, entrepriseId, etablissementId, updatedAtUtc) VALUES "
                                       "('product', ?, 1, 1, 1, ?)"),
                        {QStringLiteral("s%1-p%2").arg(serie).arg(n), horloge.texteUtc()});
                }
            });
        }
        return std::chrono::duration<double, std::milli>(Horloge_::now() - debut).count();
    }
};

// Built on first use, which comes after `main` has created the Qt application, and kept until the
// program ends.
BancEntrant& banc() {
    static BancEntrant b;
    return b;
}

// The pages are built before `appliquer` starts its clock, so neither this file's figure nor the
// library's includes making them.
void BM_Inbound10000Products(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto pages = banc().pull(false);
        state.ResumeTiming();
        g_boucle.push_back(banc().appliquer(pages, false));
    }
}

void BM_BareUpsertsOfTheSameRows(benchmark::State& state) {
    for (auto _ : state)
        g_brut.push_back(banc().brut());
}

// Same work as the first benchmark, but with the holds recorded, as in the poisoned run it is
// compared with; both sides of that ratio therefore carry the same bookkeeping.
void BM_InboundCleanPull(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto pages = banc().pull(false);
        state.ResumeTiming();
        g_propre.push_back(banc().appliquer(pages, true));
    }
}

void BM_InboundWithOnePoisonedChangePerPage(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto pages = banc().pull(true);
        state.ResumeTiming();
        g_empoisonne.push_back(banc().appliquer(pages, true));
    }
}

// Takes a copy, so sorting leaves the caller's list in order. Three values give the middle one, an
// even count gives the upper of the two middle ones, and an empty list gives 0.
double mediane(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void ratio(const char* nom, const std::vector<double>& systeme, const std::vector<double>& base,
           const char* but) {
    const double s = mediane(systeme);
    const double b = mediane(base);
    std::printf("%s: %.1f ms; baseline: %.1f ms (medians)\n", nom, s, b);
    // Medians of 300 ms and 200 ms print 1.50. A baseline of 0, as when its benchmark was filtered
    // out, prints 0.00 in place of a division by zero; that figure means nothing was measured.
    std::printf("ratio %s %.2f goal %s\n", nom, b > 0 ? s / b : 0.0, but);
}

} // namespace

// Three iterations give each list three entries for its median. The benchmarks run in the order
// registered here, so the later ones work on a fuller table.
BENCHMARK(BM_Inbound10000Products)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareUpsertsOfTheSameRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InboundCleanPull)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InboundWithOnePoisonedChangePerPage)->Unit(benchmark::kMillisecond)->Iterations(3);

ZELVAN_BANC_PRINCIPAL(sync_inbound_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The figures exist only once the benchmarks have run, so the ratios are printed last.
    ratio("inbound_10000_products_vs_bare_sql", g_boucle, g_brut, "2");
    ratio("inbound_with_quarantine_vs_clean", g_empoisonne, g_propre, "1.2");
    std::printf("longest slice: %.1f ms\n", g_tenueMax);
    std::printf("checkpoints between slices: %d, longest %.1f ms\n", g_points, g_pointMax);
    // A longest hold of 40 ms prints 0.80; above 1, some slice held the database longer than 50
    // ms.
    std::printf("ratio inbound_longest_hold_vs_50ms %.2f goal 1\n", g_tenueMax / 50.0);
    return 0;
}
