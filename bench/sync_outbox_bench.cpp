// The outbox on a queue of 100 000 events (90 000 synced, 10 000 pending): one claim of 50,
// one enqueue of a sale aggregate and the first page of the list, each against the bare
// statements that read and write the same rows.
#include "banc.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/secure_random.h"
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

// Six Google Benchmark functions work on one seeded database, which banc() builds at its first
// call. Each hands mesurer a setup step and an action, and mesurer adds one duration per iteration
// to the vector of that benchmark. The claims draw on the pending rows, which remettreEnAttente
// puts back before each timing, while the two enqueue benchmarks leave their rows in the table.
// Once the runs are over, ratio compares the medians of the vectors two by two. The seeding and
// the statements all use enterprise 1 and establishment 1, so a change of scope has to be made
// throughout.
constexpr int kSynchronises = 90000;
constexpr int kEnAttente = 10000;

// Grants whatever is asked: peut answers true and exiger returns without throwing, so a permission
// check made through this object cannot stop a measured call.
class ToutAccorde : public PermissionAuthorizer {
public:
    bool peut(const QString&) const override { return true; }
    void exiger(const QString&) override {}
};

// Durations in microseconds, one per iteration, in pairs: the service first, then its bare
// counterpart. Nothing clears them, so repetitions asked for on the command line all count in the
// same median.
std::vector<double> g_reclamation, g_reclamationBrute, g_ajout, g_ajoutBrut, g_liste, g_listeBrute;

// Both bare SELECTs put this list in place of %1, so they read full rows, payload included, and
// not just the id that the bare claim needs afterwards.
const QString colonnes = QStringLiteral(
    "id, eventId, entityType, entityId, operation, payload, status, attemptCount, createdAtUtc, "
    "updatedAtUtc, "
    "lastAttemptAtUtc, nextRetryAtUtc, lastError, sourceDeviceId, scope, tenantId, establishmentCloudId, "
    "cloudUserId, entrepriseId, etablissementId, userId, localVersion, expectedServerVersion, deletedAtUtc, "
    "deletedByCloudUserId, serverVersion, syncedAtUtc");

// A sale of three lines as its writer hands it.
nlohmann::ordered_json vente(int n) {
    // The ordered variant keeps the keys in insertion order, so the dumped text follows the order
    // of the assignments below.
    nlohmann::ordered_json v = nlohmann::ordered_json::object();
    v["schema"] = "ZELVAN_SALE_AGGREGATE";
    v["version"] = 1;
    v["aggregateSyncId"] = "VTE-bench-" + std::to_string(n);
    v["action"] = "sale";
    v["dateVente"] = "2026-03-05T10:00:00.000";
    v["reference"] = "VTE-bench-" + std::to_string(n);
    v["clientSyncId"] = nullptr;
    v["clientNom"] = nullptr;
    v["modePaiement"] = "ESPECES";
    // The totals agree with the three lines below: 3 x 1500 = 4500 sold, 3 x 600 = 1800 of cost,
    // and 4500 - 1800 = 2700 of profit, which is 900 a line.
    v["montantTotal"] = 4500;
    v["montantEncaisse"] = 4500;
    v["coutTotal"] = 1800;
    v["benefice"] = 2700;
    v["nombreArticles"] = 3;
    auto lignes = nlohmann::ordered_json::array();
    // The line id carries both n and i and so differs from sale to sale, while the product id
    // carries i alone: all sales share product-0 to product-2.
    for (int i = 0; i < 3; ++i)
        lignes.push_back({
            {"lineSyncId", "line-" + std::to_string(n) + "-" + std::to_string(i)},
            {"productSyncId", "product-" + std::to_string(i)},
            {"nomProduit", "Savon"},
            {"quantite", 1},
            {"quantiteX2", 2},
            {"prixAchatUnitaire", 600},
            {"prixVenteUnitaire", 1500},
            {"sousTotal", 1500},
            {"beneficeLigne", 900},
            {"codeBarres", nullptr},
        });
    v["lines"] = lignes;
    return v;
}

// Members are destroyed in reverse order: the outbox goes first, then the helper it was built on,
// and the temporary folder last, after the objects that work on the files inside it.
struct BancOutbox {
    QTemporaryDir dossier;
    HorlogeSysteme horloge;
    ToutAccorde autorisations;
    std::unique_ptr<DatabaseHelper> helper;
    std::unique_ptr<SynchronisationOutboxService> outbox;
    // Shared by the two enqueue benchmarks, so their references do not collide: with 200
    // iterations each, the first uses 0 to 199 and the second 200 to 399.
    int suivant = 0;

    BancOutbox() {
        DatabaseLocation location;
        location.applicationSupportFolder = dossier.filePath(QStringLiteral("app"));
        location.defaultFolder = dossier.filePath(QStringLiteral("default"));
        location.appData = std::optional<QString>{};
        helper = std::make_unique<DatabaseHelper>(location);
        outbox = std::make_unique<SynchronisationOutboxService>(*helper, autorisations, horloge,
                                                                SecureRandom::systeme());
        auto db = helper->database();
        // OR REPLACE lets this succeed whether or not the new database already holds a row for
        // this key.
        db->execute(QStringLiteral("INSERT OR REPLACE INTO parametres VALUES ('synchronisation.mode.1.1', "
                                   "'hybride', 'd')"));
        // Row i is stamped i microseconds after a start one hour ago. The 100 000 rows span a
        // tenth of a second, so all of them are already in the past when a claim runs.
        const qint64 t0 = horloge.maintenantMicros() - 3600LL * 1000000;
        // A single transaction means one commit for the whole seeding instead of one per row.
        db->transaction([&](DatabaseExecutor& tx) {
            for (int i = 0; i < kSynchronises + kEnAttente; ++i) {
                // The synced rows come first: i = 89 999 is the last synced one and i = 90 000 the
                // first pending one. In creation order, a claim therefore finds its rows behind
                // the whole history, and the first page of the list holds history.
                const bool synchronise = i < kSynchronises;
                const QString t = Horloge::texteUtc(t0 + i);
                tx.rawInsert(
                    QStringLiteral("INSERT INTO sync_outbox (eventId, entityType, entityId, operation, "
                                   "payload, status, attemptCount, createdAtUtc, updatedAtUtc, "
                                   "sourceDeviceId, entrepriseId, etablissementId, localVersion, "
                                   "syncedAtUtc) VALUES (?, 'product', ?, 'update', '{}', ?, 0, ?, ?, "
                                   "'appareil', 1, 1, 1, ?)"),
                    {QStringLiteral("ev-%1").arg(i), QStringLiteral("product-%1").arg(i),
                     synchronise ? QStringLiteral("synced") : QStringLiteral("pending"), t, t,
                     synchronise ? QVariant(t) : QVariant()});
            }
            return 0;
        });
        // Run after the inserts so that SQLite's planner has statistics drawn from the filled
        // table when it chooses an index.
        db->execute(QStringLiteral("ANALYZE"));
    }

    // Undoes a claim between iterations. Without it the bare claim would move on to the next 50
    // pending rows each time and the queue would shrink. updatedAtUtc keeps the time of the claim,
    // which does not matter to an order based on createdAtUtc and id.
    void remettreEnAttente() {
        helper->database()->execute(
            QStringLiteral("UPDATE sync_outbox SET status = 'pending', lastAttemptAtUtc = NULL "
                           "WHERE status = 'processing'"));
    }
};

BancOutbox& banc() {
    static BancOutbox instance;
    return instance;
}

// Takes the fixture before the loop, so the seeding stays out of the timings. The setup step runs
// with the library's timer paused and before debut is read. The duration is computed before
// push_back runs, so growth of the vector is not part of the sample.
template <typename Avant, typename Action>
void mesurer(benchmark::State& state, std::vector<double>& temps, Avant&& avant, Action&& action) {
    BancOutbox& b = banc();
    for (auto _ : state) {
        state.PauseTiming();
        avant(b);
        state.ResumeTiming();
        const auto debut = std::chrono::steady_clock::now();
        action(b);
        temps.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - debut).count());
    }
}

void BM_Claim50(benchmark::State& state) {
    mesurer(
        state, g_reclamation, [](BancOutbox& b) { b.remettreEnAttente(); },
        [&](BancOutbox& b) {
            // The transaction hands back what its callback returns, here the claimed events. Their
            // count is checked because the bare claim is limited to 50, and the ratio means
            // something only for equal work.
            const auto pris = b.helper->database()->transaction([&](DatabaseExecutor& tx) {
                return b.outbox->claimEligible(tx, 1, 1, b.horloge.maintenantMicros());
            });
            if (pris.size() != 50)
                state.SkipWithError("the claim did not take 50 events");
        });
}

void BM_BareClaimSql(benchmark::State& state) {
    mesurer(
        state, g_reclamationBrute, [](BancOutbox& b) { b.remettreEnAttente(); },
        [&](BancOutbox& b) {
            b.helper->database()->transaction([&](DatabaseExecutor& tx) {
                const QString maintenant = Horloge::texteUtc(b.horloge.maintenantMicros());
                const SqlRows lignes = tx.rawQuery(
                    QStringLiteral(
                        "SELECT %1 FROM sync_outbox WHERE entrepriseId = 1 AND etablissementId = 1 AND "
                        "status = 'pending' ORDER BY createdAtUtc ASC, id ASC LIMIT 50")
                        .arg(colonnes));
                // One UPDATE by id for each row read, so a claim costs one SELECT and 50 UPDATEs
                // inside the same transaction.
                for (const SqlRow& l : lignes)
                    tx.rawUpdate(
                        QStringLiteral("UPDATE sync_outbox SET status = 'processing', lastAttemptAtUtc = "
                                       "?, updatedAtUtc = ? WHERE id = ?"),
                        {maintenant, maintenant, l.value(QStringLiteral("id"))});
                benchmark::DoNotOptimize(lignes.size());
                return 0;
            });
        });
}

void BM_EnqueueSale(benchmark::State& state) {
    mesurer(
        state, g_ajout, [](BancOutbox&) {},
        [&](BancOutbox& b) {
            const int n = b.suivant++;
            // The sale is built inside the measured action here and in the bare insert alike, so
            // its cost weighs on both sides of the ratio.
            const auto v = vente(n);
            b.helper->database()->transaction([&](DatabaseExecutor& tx) {
                return b.outbox->enqueue(QString::fromStdString(v["reference"].get<std::string>()),
                                         QStringLiteral("saleAggregate"), 1, 1, tx, SyncOperation::Create, v);
            });
        });
}

void BM_BareInsertOfTheSameRow(benchmark::State& state) {
    mesurer(
        state, g_ajoutBrut, [](BancOutbox&) {},
        [&](BancOutbox& b) {
            const int n = b.suivant++;
            const auto v = vente(n);
            b.helper->database()->transaction([&](DatabaseExecutor& tx) {
                const QString t = Horloge::texteUtc(b.horloge.maintenantMicros());
                // The "brut-" prefix keeps these event ids apart from the seeded "ev-" ones. The
                // rows are stamped with the present time, so they sort after the seeded events and
                // do not enter the first page of the list.
                return tx.rawInsert(
                    QStringLiteral(
                        "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, "
                        "status, attemptCount, createdAtUtc, updatedAtUtc, sourceDeviceId, scope, "
                        "entrepriseId, etablissementId, localVersion) VALUES (?, 'saleAggregate', ?, "
                        "'create', ?, 'pending', 0, ?, ?, 'appareil', 'establishment', 1, 1, 1)"),
                    {QStringLiteral("brut-%1").arg(n),
                     QString::fromStdString(v["reference"].get<std::string>()),
                     QString::fromStdString(v.dump()), t, t});
            });
        });
}

void BM_ListFirstPage(benchmark::State& state) {
    mesurer(
        state, g_liste, [](BancOutbox&) {},
        [&](BancOutbox& b) {
            const auto page = b.outbox->listForContext(1, 1, std::nullopt, 100);
            if (page.size() != 100)
                state.SkipWithError("the page does not hold 100 events");
        });
}

void BM_BareListSql(benchmark::State& state) {
    mesurer(
        state, g_listeBrute, [](BancOutbox&) {},
        [&](BancOutbox& b) {
            benchmark::DoNotOptimize(
                b.helper->database()
                    ->rawQuery(QStringLiteral("SELECT %1 FROM sync_outbox WHERE entrepriseId = "
                                              "? AND etablissementId = ? ORDER BY "
                                              "createdAtUtc ASC, id ASC LIMIT ?")
                                   .arg(colonnes),
                               {1, 1, 100})
                    .size());
        });
}

// Takes a copy because sorting reorders it. For an even count it returns the upper of the two
// middle values, without averaging: of 50 samples, the 26th smallest. No sample gives 0.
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
    std::printf("%s: %.1f us; bare: %.1f us (medians)\n", nom, s, b);
    // The goal is printed beside the ratio and not enforced. For example, 300 us against 200 us
    // prints 1.50. A bare median of 0, as when a filter left that benchmark out, prints 0.00
    // instead of dividing by zero.
    std::printf("ratio %s %.2f goal %s\n", nom, b > 0 ? s / b : 0.0, but);
}

} // namespace

// Fixed counts keep the library from calling the function several times to find a suitable number
// of iterations, which would add trial samples to the vectors and, for the enqueues, extra rows to
// the table.
BENCHMARK(BM_Claim50)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_BareClaimSql)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_EnqueueSale)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_BareInsertOfTheSameRow)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ListFirstPage)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_BareListSql)->Unit(benchmark::kMicrosecond)->Iterations(50);

ZELVAN_BANC_PRINCIPAL(sync_outbox_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ratio("outbox_claim_50_of_100k_vs_bare_sql", g_reclamation, g_reclamationBrute, "1.5");
    ratio("outbox_enqueue_vs_bare_insert", g_ajout, g_ajoutBrut, "1.5");
    ratio("outbox_list_page_vs_bare_sql", g_liste, g_listeBrute, "1.5");
    return 0;
}
