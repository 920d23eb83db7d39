// The refresh of stored lot statuses after midnight, when every one of 20 000 lots has just
// expired, against one bare UPDATE that writes the same rows without computing anything.
#include "banc.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "stock/lot_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/stock_adjustment_service.h"
#include "sync/synchronisation_outbox_service.h"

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

// Also the count that the refresh must report back, so the filling and the check cannot drift
// apart.
constexpr int kLots = 20000;

// Milliseconds for one whole pass over the lots: `g_systeme` for the service, `g_base` for the
// bare UPDATE.
std::vector<double> g_systeme;
std::vector<double> g_base;

// The order of the members matters: each service is built from objects declared above it, and
// destruction runs in reverse, so `lots` goes first and the folder with the database file goes
// last.
struct BancLots {
    QTemporaryDir dossier;
    HorlogeSysteme horloge;
    std::unique_ptr<DatabaseHelper> helper;
    AuthSessionNotifier session;
    std::unique_ptr<EnterpriseContextService> contexte;
    std::unique_ptr<SecurityContextService> securite;
    std::unique_ptr<JournalAuditService> journal;
    std::unique_ptr<SynchronisationOutboxService> outbox;
    std::unique_ptr<MouvementStockService> mouvements;
    std::unique_ptr<StockAdjustmentService> ajustements;
    std::unique_ptr<LotService> lots;

    BancLots() {
        // Both folders lie under the temporary directory, which keeps the bench's database out of
        // the user's own data.
        DatabaseLocation location;
        location.applicationSupportFolder = dossier.filePath(QStringLiteral("app"));
        location.defaultFolder = dossier.filePath(QStringLiteral("default"));
        location.appData = std::optional<QString>{};
        helper = std::make_unique<DatabaseHelper>(location);
        contexte = std::make_unique<EnterpriseContextService>(*helper, session, horloge);
        securite = std::make_unique<SecurityContextService>(session);
        journal = std::make_unique<JournalAuditService>(*helper, *securite, *contexte, horloge);
        outbox = std::make_unique<SynchronisationOutboxService>(*helper, *securite);
        mouvements = std::make_unique<MouvementStockService>(*helper, *contexte, *securite, horloge);
        ajustements = std::make_unique<StockAdjustmentService>(*helper, *contexte, *securite, *journal,
                                                               *outbox, *mouvements, horloge);
        lots = std::make_unique<LotService>(*helper, *contexte, *securite, *ajustements, *outbox, *journal,
                                            horloge);

        auto db = helper->database();
        // The stock of 40 000 is the sum of the lots inserted below, 20 000 lots of 2 units. The
        // id returned links each lot to this product.
        const qint64 produit =
            db->rawInsert(QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, "
                                         "suiviLots, entrepriseId, etablissementId) "
                                         "VALUES ('Lait', 'Divers', 100, 200, 40000, 1, 1, 1)"));
        // A full day back, so the lots count as expired at whatever hour the bench runs.
        const QString hier = DateIso::local(QDateTime::currentDateTime().addDays(-1));
        // One transaction for the 20 000 inserts, which would otherwise commit one by one.
        db->transaction([&](DatabaseExecutor& tx) {
            for (int i = 0; i < kLots; ++i) {
                // Each lot is stored as 'actif' with an expiry date already past: this mismatch is
                // what the refresh has to find and correct.
                tx.rawInsert(
                    QStringLiteral(
                        "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, "
                        "quantiteDisponibleX2, "
                        "dateEntree, datePeremption, prixAchat, statut, dateCreation, dateModification, "
                        "entrepriseId, etablissementId) VALUES (?, ?, ?, 2, 4, ?, ?, 100, 'actif', ?, ?, 1, "
                        "1)"),
                    {QStringLiteral("batch-bench-%1").arg(i), produit, QStringLiteral("L%1").arg(i), hier,
                     hier, hier, hier});
            }
        });
    }

    // Every lot active again, and the log of writes emptied into the file: each measured
    // update then starts from the same empty log, so that neither side pays a checkpoint that
    // the other side's writes (or this reset's) filled the log for.
    void remettreActifs() {
        auto db = helper->database();
        // The reset must come before the checkpoint. The other way round, the pages it writes
        // would still sit in the log when the measured update starts.
        db->execute(QStringLiteral("UPDATE lots SET statut = 'actif'"));
        db->execute(QStringLiteral("PRAGMA wal_checkpoint(RESTART)"));
    }
};

// One instance serves both benchmarks, so they write the same rows of the same file. It is built
// on the first call, before any timing starts.
BancLots& bancLots() {
    static BancLots instance;
    return instance;
}

// Resets the lots, then times `action` alone and appends the result to `temps`. The pause keeps
// the reset out of the library's own figure; the separate clock gives the samples that the final
// ratio is made of.
template <typename Action>
void mesurerLots(benchmark::State& state, std::vector<double>& temps, Action&& action) {
    BancLots& b = bancLots();
    for (auto _ : state) {
        state.PauseTiming();
        b.remettreActifs();
        state.ResumeTiming();
        const auto debut = std::chrono::steady_clock::now();
        action(b);
        temps.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count());
    }
}

void BM_RefreshOfChangedLots(benchmark::State& state) {
    mesurerLots(state, g_systeme, [&](BancLots& b) {
        // The count must be the full 20 000: a refresh that left lots untouched would write less
        // than the bare UPDATE, and the ratio would compare unequal work.
        const int changes = b.lots->rafraichirStatuts();
        if (changes != kLots) {
            state.SkipWithError("the refresh did not change every lot");
        }
    });
}

void BM_BareUpdateOfTheSameRows(benchmark::State& state) {
    mesurerLots(state, g_base, [&](BancLots& b) {
        // Goes through the same helper as the service, so the cost of the database wrapper weighs
        // on both sides. Enterprise 1 and establishment 1 are those of the inserted lots, so the
        // WHERE takes in the whole table; the date is computed once for all rows.
        benchmark::DoNotOptimize(
            b.helper->database()->rawUpdate(QStringLiteral("UPDATE lots SET statut = ?, dateModification = ? "
                                                           "WHERE entrepriseId = ? AND etablissementId = ?"),
                                            {QStringLiteral("expire"), DateIso::maintenantLocal(), 1, 1}));
    });
}

// Sorts its own copy and returns the element at size / 2, index 10 of 20 samples; an empty vector
// gives 0.
double mediane(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

BENCHMARK(BM_RefreshOfChangedLots)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareUpdateOfTheSameRows)->Unit(benchmark::kMillisecond)->Iterations(20);

ZELVAN_BANC_PRINCIPAL(lots_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double systeme = mediane(g_systeme);
    const double base = mediane(g_base);
    std::printf("refresh of %d changed lots: %.2f ms; bare UPDATE of the same rows: %.2f ms (medians)\n",
                kLots, systeme, base);
    // Medians of 90 ms and 60 ms print 1.50, within the goal of 2. If the bare UPDATE was not run,
    // its median is 0 and the ratio prints as 0.00.
    std::printf("ratio lot_status_refresh_20000 %.2f goal 2\n", base > 0 ? systeme / base : 0.0);
    return 0;
}
