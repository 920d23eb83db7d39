// The server's store at work: one push of 50 sales committed through the operation queue (the
// rows it writes: processed events, aggregates and lines, the entities, the change log and its
// cursor) against a bare SQLite transaction of the same rows with prepared statements; and the
// first operation after a start on a store of 1 000 000 changes against one on an empty store,
// since a start reads only the metadata.
#include "banc.h"
#include "core/database_worker.h"
#include "sql_brut.h"
#include "sync_server/lan_server_database_helper.h"
#include "sync_server/server_operation_queue.h"
#include "sync_server/sqlite_synchronisation_server_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace zelvan;
using namespace zelvan::mesure;

namespace {

// Microseconds, in two pairs compared at the end: the push through the queue with the bare one,
// the start on a million changes with the start on an empty store.
std::vector<double> g_push, g_pushNu, g_demarrage1m, g_demarrageVide;
// Shared by the two push benchmarks and raised for every push, so an id is not inserted twice in a
// processed table.
int g_serie = 0;

// One constant text for all the sales, so neither timed block spends time building JSON. The line
// ids recorded below are made from the sale's id and not from l1 to l3.
const std::string payloadVente =
    R"({"schema":"ZELVAN_SALE_AGGREGATE","version":1,"action":"sale","montantTotal":4500.0,"lines":[)"
    R"({"lineSyncId":"l1","quantite":1},{"lineSyncId":"l2","quantite":1},{"lineSyncId":"l3","quantite":1}]})";

// Runs the action on the calling thread. Work handed to the queue counts only as far as the action
// waits for it, which is why the waits below stand inside the lambdas.
template <typename Action> double chronometrer(Action&& action) {
    const auto debut = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - debut).count();
}

void BM_PushOf50SalesThroughTheQueue(benchmark::State& state) {
    // A new folder for each call, so the change log starts empty and no earlier rows weigh on the
    // push.
    QTemporaryDir dossier;
    LanServerDatabaseHelper helper(LanServerDatabaseHelper::pathIn(dossier.path()));
    SqliteSynchronisationServerStore store(helper);
    // Done directly, before the worker exists, so that no operation can run at the same time and
    // the start stays out of the durations.
    store.initialize();
    DatabaseWorker worker;
    ServerOperationQueue file(worker, store);
    const QString payload = QString::fromStdString(payloadVente);
    for (auto _ : state) {
        const int serie = ++g_serie;
        g_push.push_back(chronometrer([&] {
            // The operation captures the series and the store by reference. This holds because the
            // enclosing block does not end before the wait below; without that wait the references
            // could outlive what they name.
            auto f = file.submit({}, [&] {
                for (int n = 0; n < 50; ++n) {
                    const QString id = QStringLiteral("VTE-%1-%2").arg(serie).arg(n);
                    // The same key serves the aggregate and its three lines, whose ids are then
                    // VTE-7-0-1 to VTE-7-0-3 for the first sale of series 7.
                    const ServerAggregateKey cle{1, QStringLiteral("saleAggregate"), id};
                    store.recordEvent(QStringLiteral("evt-") + id,
                                      QStringLiteral("2026-03-05T10:00:00.000000Z"));
                    store.recordAggregate(cle);
                    for (int l = 1; l <= 3; ++l)
                        store.recordLine(cle, id + QStringLiteral("-%1").arg(l));
                    store.upsertEntity(
                        ServerEntity{1, 1, QStringLiteral("saleAggregate"), id, 1, false, payload});
                    // The first field is 0 where the bare insert binds a number of its own: the
                    // bench keeps no count of changes on this side.
                    store.appendChange(ServerChange{0, 1, 1, QStringLiteral("saleAggregate"), id,
                                                    QStringLiteral("create"), 1, payload});
                }
            });
            f.waitForFinished();
        }));
    }
}

void BM_BarePushOf50Sales(benchmark::State& state) {
    QTemporaryDir dossier;
    const QString chemin = LanServerDatabaseHelper::pathIn(dossier.path());
    // Makes the tables, so that the bare statements meet the same schema as the store. The helper
    // is destroyed before the raw connection opens.
    LanServerDatabaseHelper(chemin).database();
    sqlite3* db = nullptr;
    if (sqlite3_open(chemin.toUtf8().constData(), &db) != SQLITE_OK)
        arreter(db, "open");
    // Set on this connection because synchronous and foreign_keys are not kept in the file. With
    // WAL and FULL, the 50 sales of a push share the one sync made by their commit.
    for (const char* pragma :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"})
        pas(db, preparer(db, pragma));
    sqlite3_stmt* evenement = preparer(db, "INSERT INTO sync_processed_events VALUES (?, ?)");
    sqlite3_stmt* agregat =
        preparer(db, "INSERT INTO sync_processed_aggregates VALUES (1, 'saleAggregate', ?)");
    sqlite3_stmt* ligne = preparer(db, "INSERT INTO sync_processed_lines VALUES (1, 'saleAggregate', ?, ?)");
    // Type and version are literals, since only new sales are written here; the two parameters are
    // the id and the payload.
    sqlite3_stmt* entite = preparer(
        db, "INSERT OR REPLACE INTO sync_canonical_entities VALUES (1, 1, 'saleAggregate', ?, 1, 0, ?)");
    sqlite3_stmt* changement =
        preparer(db, "INSERT INTO sync_change_log VALUES (?, 1, 1, 'saleAggregate', ?, 'create', 1, ?)");
    sqlite3_stmt* curseur = preparer(db, "INSERT OR REPLACE INTO server_metadata VALUES ('lastCursor', ?)");
    sqlite3_stmt* debut = preparer(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* fin = preparer(db, "COMMIT");
    // The cursor is kept in memory, which is enough because the file is new and has no other
    // writer. The first push writes changes 1 to 50, the second 51 to 100.
    long long dernier = 0;
    for (auto _ : state) {
        const int serie = ++g_serie;
        // The rows go in the same order as in the queued operation: event, aggregate, lines,
        // entity, change.
        g_pushNu.push_back(chronometrer([&] {
            pas(db, debut);
            for (int n = 0; n < 50; ++n) {
                const std::string id = "VTE-" + std::to_string(serie) + "-" + std::to_string(n);
                lierTexte(evenement, 1, "evt-" + id);
                lierTexte(evenement, 2, "2026-03-05T10:00:00.000000Z");
                pas(db, evenement);
                lierTexte(agregat, 1, id);
                pas(db, agregat);
                for (int l = 1; l <= 3; ++l) {
                    lierTexte(ligne, 1, id);
                    lierTexte(ligne, 2, id + "-" + std::to_string(l));
                    pas(db, ligne);
                }
                lierTexte(entite, 1, id);
                lierTexte(entite, 2, payloadVente);
                pas(db, entite);
                sqlite3_bind_int64(changement, 1, ++dernier);
                lierTexte(changement, 2, id);
                lierTexte(changement, 3, payloadVente);
                pas(db, changement);
                // Rewritten after every sale, so a push replaces this row 50 times and its last
                // value, 50 after the first push, is the one that stays.
                lierTexte(curseur, 1, std::to_string(dernier));
                pas(db, curseur);
            }
            pas(db, fin);
        }));
    }
    for (sqlite3_stmt* st : {evenement, agregat, ligne, entite, changement, curseur, debut, fin})
        sqlite3_finalize(st);
    sqlite3_close(db);
}

// A server file whose change log holds `changements` rows, written by bare statements.
void remplir(const QString& chemin, int changements) {
    LanServerDatabaseHelper(chemin).database();
    sqlite3* db = nullptr;
    if (sqlite3_open(chemin.toUtf8().constData(), &db) != SQLITE_OK)
        arreter(db, "open");
    pas(db, preparer(db, "BEGIN"));
    // The ids run over p-0 to p-4999, 200 changes each for a million rows. No matching products
    // are stored: only the length of the log matters to a start.
    sqlite3_stmt* st =
        preparer(db, "INSERT INTO sync_change_log VALUES (?, 1, 1, 'product', ?, 'update', 1, '{}')");
    for (int i = 1; i <= changements; ++i) {
        sqlite3_bind_int64(st, 1, i);
        lierTexte(st, 2, "p-" + std::to_string(i % 5000));
        pas(db, st);
    }
    sqlite3_finalize(st);
    sqlite3_stmt* curseur = preparer(db, "INSERT OR REPLACE INTO server_metadata VALUES ('lastCursor', ?)");
    // Must equal the number of rows written, since demarrer compares the cursor it reads with that
    // figure.
    lierTexte(curseur, 1, std::to_string(changements));
    pas(db, curseur);
    sqlite3_finalize(curseur);
    pas(db, preparer(db, "COMMIT"));
    sqlite3_close(db);
}

// A start: the file opened, the store ready, and its first operation answered.
void demarrer(benchmark::State& state, const QString& chemin, std::vector<double>& durees,
              qint64 curseurAttendu) {
    // Made once, so creating the worker is not part of a start.
    DatabaseWorker worker;
    for (auto _ : state) {
        durees.push_back(chronometrer([&] {
            // Built and destroyed inside the timed lambda: each iteration opens the store anew,
            // and its duration also holds the destruction of the queue, the store and the helper.
            LanServerDatabaseHelper helper(chemin);
            SqliteSynchronisationServerStore store(helper);
            ServerOperationQueue file(worker, store);
            auto f = file.submit({}, [&] {
                // Both calls run in the same queued operation, so the cursor is read only after
                // the store is ready.
                store.initialize();
                return store.lastCursor();
            });
            // Waits for the answer and checks it: a start on a wrong or half filled file would
            // otherwise pass for a quick one.
            if (f.result() != curseurAttendu)
                state.SkipWithError("the start read another cursor");
        }));
    }
}

// Static, so both files stay in place across calls and are prepared only once.
QTemporaryDir& dossierDemarrage() {
    static QTemporaryDir dossier;
    return dossier;
}

void BM_StartOn1MChanges(benchmark::State& state) {
    const QString chemin = dossierDemarrage().path() + QStringLiteral("/million/lan/zelvan_lan_server.db");
    // The million rows are written by the initialiser of a static, ahead of the timed loop and
    // once per process.
    static const bool pret = (remplir(chemin, 1000000), true);
    (void)pret;
    demarrer(state, chemin, g_demarrage1m, 1000000);
}

void BM_StartOnEmptyStore(benchmark::State& state) {
    const QString chemin = dossierDemarrage().path() + QStringLiteral("/vide/lan/zelvan_lan_server.db");
    // Opened once beforehand, so the timed starts find the tables in place, as they do on the
    // large store, and do not measure their creation.
    static const bool pret = (LanServerDatabaseHelper(chemin).database(), true);
    (void)pret;
    demarrer(state, chemin, g_demarrageVide, 0);
}

// Sorts its own copy. Of 15 starts it returns the eighth, the exact middle; of 30 pushes the
// sixteenth, the upper of the two middle ones. Without any duration it returns 0.
double mediane(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Divides the first median by the second, so a value above 1 means the first is slower. It prints
// 0.00 when the base has no durations; the goal is text for the reader and changes nothing in the
// exit code.
void ratio(const char* nom, const std::vector<double>& systeme, const std::vector<double>& base,
           const char* but) {
    const double s = mediane(systeme);
    const double b = mediane(base);
    std::printf("%s: %.1f us; bare: %.1f us (medians)\n", nom, s, b);
    std::printf("ratio %s %.2f goal %s\n", nom, b > 0 ? s / b : 0.0, but);
}

} // namespace

// Fixed counts keep the size of the stores known: 30 pushes leave 1 500 sales in the file.
BENCHMARK(BM_PushOf50SalesThroughTheQueue)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_BarePushOf50Sales)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_StartOn1MChanges)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_StartOnEmptyStore)->Unit(benchmark::kMillisecond)->Iterations(15);

ZELVAN_BANC_PRINCIPAL(sync_server_store_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ratio("sync_push_commit_vs_bare", g_push, g_pushNu, "2");
    // A start that walked through the change log would grow with the million rows and push this
    // ratio far above 1.
    ratio("server_start_1m_changes_vs_empty", g_demarrage1m, g_demarrageVide, "1.2");
    return 0;
}
