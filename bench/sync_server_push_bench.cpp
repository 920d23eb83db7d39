// The server's push at work: 50 sale events of 3 lines each, accepted through the persistent
// gateway (authorisation, the contract, the stock tests against the server's products, the new
// stocks, the stored sale, the processed rows, the change log, the commit) on a store holding
// 100 000 products and 1 000 000 changes, against the bare SQL that reads and writes the same
// rows in one transaction; and the same push on a store holding only the products it sells, since
// nothing of a push should grow with the shop's history.
#include "banc.h"
#include "core/database_worker.h"
#include "sql_brut.h"
#include "sync/sync_outbox_event.h"
#include "sync_server/lan_server_database_helper.h"
#include "sync_server/persistent_synchronisation_remote_gateway.h"
#include "sync_server/sqlite_synchronisation_server_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace zelvan;
using namespace zelvan::mesure;

namespace {

using Json = nlohmann::ordered_json;

// Durations in microseconds, one entry per timed push: the full store, the small store, the bare
// SQL. They live outside the benchmark functions because the medians are taken once all the runs
// are over.
std::vector<double> g_plein, g_vide, g_nu;
// Raised before each push and never reset, so that every push carries sale ids its store has not
// yet processed, even when a benchmark function is entered again on a file already used.
int g_serie = 0;
// 50 sales of 3 lines, each line on its own product: sale n takes products 1 + 3n to 3 + 3n, so
// the last one (n = 49) takes 148 to 150. Changing the sales or lines of a push means changing
// this number too.
constexpr int produitsVendus = 150;

// The stored text of one product. A push sells one unit of each product, so the 20 pushes of a run
// ask for 20 out of 1 000 000 and the stock does not run out.
std::string produit(int i) {
    return Json{{"syncId", "p-" + std::to_string(i)},
                {"nom", "Produit " + std::to_string(i)},
                {"prixAchat", 500},
                {"prixVente", 800},
                {"stock", 1000000}}
        .dump();
}

// A server file with `produits` products (the first 150 are the ones sold) and `changements`
// rows of change log, written by bare statements.
void remplir(const QString& chemin, int produits, int changements) {
    // Called for its effect on disk: nothing else here creates the tables named below, and
    // sqlite3_open does not create missing folders. The temporary helper is destroyed at the end
    // of this statement, before the raw connection opens.
    LanServerDatabaseHelper(chemin).database();
    sqlite3* db = nullptr;
    if (sqlite3_open(chemin.toUtf8().constData(), &db) != SQLITE_OK)
        arreter(db, "open");
    // One transaction holds the whole filling; outside it each of the inserts would commit by
    // itself, which over a million rows would take far longer.
    pas(db, preparer(db, "BEGIN"));
    // The values are given by position, so a column added to or moved in the table breaks this
    // statement. Version 1 is the one the bare benchmark starts counting from.
    sqlite3_stmt* e =
        preparer(db, "INSERT INTO sync_canonical_entities VALUES (1, 1, 'product', ?, 1, 0, ?)");
    for (int i = 1; i <= produits; ++i) {
        lierTexte(e, 1, "p-" + std::to_string(i));
        lierTexte(e, 2, produit(i));
        pas(db, e);
    }
    sqlite3_finalize(e);
    sqlite3_stmt* c =
        preparer(db, "INSERT INTO sync_change_log VALUES (?, 1, 1, 'product', ?, 'update', 1, ?)");
    for (int i = 1; i <= changements; ++i) {
        sqlite3_bind_int64(c, 1, i);
        // Spreads the changes in turn over the products. With 100 000 products, change 1 goes to
        // p-2, change 99 999 to p-100000 and change 100 000 back to p-1; the + 1 avoids p-0, which
        // is not in the store.
        lierTexte(c, 2, "p-" + std::to_string(i % produits + 1));
        lierTexte(c, 3, "{}");
        pas(db, c);
    }
    sqlite3_finalize(c);
    // The stored cursor must equal the number of the last change written, since the next change is
    // numbered from it: after 1 000 000 comes 1 000 001. With no changes it is stored as 0.
    sqlite3_stmt* curseur = preparer(db, "INSERT OR REPLACE INTO server_metadata VALUES ('lastCursor', ?)");
    lierTexte(curseur, 1, std::to_string(changements));
    pas(db, curseur);
    sqlite3_finalize(curseur);
    pas(db, preparer(db, "COMMIT"));
    sqlite3_close(db);
}

// A sale of one unit of each of three successive products, at the price the products carry. Line
// ids come from the sale's id, VTE-4-2 giving VTE-4-2-0 to VTE-4-2-2, so they are as unique as the
// sale. The gateway's events and the bare SQL both take their payload from here.
Json vente(const std::string& id, int premier) {
    Json lignes = Json::array();
    for (int l = 0; l < 3; ++l)
        lignes.push_back(Json{{"lineSyncId", id + "-" + std::to_string(l)},
                              {"productSyncId", "p-" + std::to_string(premier + l)},
                              {"quantite", 1},
                              {"prixVenteUnitaire", 800}});
    return Json{
        {"schema", "ZELVAN_SALE_AGGREGATE"},  {"version", 1},    {"aggregateSyncId", id}, {"action", "sale"},
        {"dateVente", "2026-03-10T09:00:00"}, {"reference", id}, {"lines", lignes}};
}

// Builds one push. For series 4, n = 2 gives event evt-VTE-4-2, entity VTE-4-2 and products p-7 to
// p-9. No product appears twice in a push.
QList<SyncOutboxEvent> cinquanteVentes(int serie) {
    QList<SyncOutboxEvent> events;
    for (int n = 0; n < 50; ++n) {
        const std::string id = "VTE-" + std::to_string(serie) + "-" + std::to_string(n);
        SyncOutboxEvent e;
        e.eventId = QString::fromStdString("evt-" + id);
        e.entityType = QStringLiteral("saleAggregate");
        // The same id as the aggregateSyncId inside the payload.
        e.entityId = QString::fromStdString(id);
        e.operation = SyncOperation::Create;
        e.payload = QString::fromStdString(vente(id, 1 + 3 * n).dump());
        events << e;
    }
    return events;
}

// Only the duration comes back, so an action hands over its result through a captured variable.
// The steady clock is not moved by changes to the system time.
template <typename Action> double chronometrer(Action&& action) {
    const auto debut = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - debut).count();
}

// Static so that the store files outlast a single call of a benchmark function: each is filled
// once and then reused. The folder is removed when the program ends.
QTemporaryDir& dossiers() {
    static QTemporaryDir dossier;
    return dossier;
}

// Everything up to the loop is set up once and stays out of the durations. The gateway is built on
// the worker, the store and the grants, so it is declared after them and destroyed before them.
void pousser(benchmark::State& state, const QString& chemin, std::vector<double>& durees) {
    DatabaseWorker worker;
    LanServerDatabaseHelper helper(chemin);
    SqliteSynchronisationServerStore store(helper);
    SyncTokenGrants grants;
    PersistentSynchronisationRemoteGateway gateway(worker, store, grants);
    // The token has to be the one the context below carries, and it is registered before the first
    // push.
    gateway.registerToken(QStringLiteral("jeton"), {1}, 1, {}, 1);
    // Waited for here, so that the first push does not also pay for the gateway's start.
    gateway.initialize().waitForFinished();
    const SyncAuthContext contexte{QStringLiteral("jeton"), QStringLiteral("poste"), 1, 1, std::nullopt};
    for (auto _ : state) {
        // Built before the clock starts: making the JSON of the 50 sales is not part of the
        // measured push.
        const QList<SyncOutboxEvent> events = cinquanteVentes(++g_serie);
        SyncPushResult r;
        // result() blocks until the push is finished, so the duration runs from the call to the
        // available answer.
        durees.push_back(chronometrer([&] {
            r = gateway.push({}, SyncPushBatch{contexte, events}).result();
        }));
        // A push that refuses sales writes fewer rows and would look faster than it is, so the run
        // is marked as failed.
        if (r.accepted.size() != 50)
            state.SkipWithError("a sale was not accepted");
    }
}

void BM_PushOf50SalesOnAFullStore(benchmark::State& state) {
    const QString chemin = dossiers().path() + QStringLiteral("/plein/lan/zelvan_lan_server.db");
    // The comma expression runs the filling as the initialiser of a static, hence once per process
    // and outside the timed loop. A later call goes on with the file as the earlier pushes left
    // it.
    static const bool pret = (remplir(chemin, 100000, 1000000), true);
    (void)pret;
    pousser(state, chemin, g_plein);
}

void BM_PushOf50SalesOnAnEmptyStore(benchmark::State& state) {
    const QString chemin = dossiers().path() + QStringLiteral("/vide/lan/zelvan_lan_server.db");
    // Exactly the products that cinquanteVentes sells; with fewer, some lines would name a product
    // absent from the store.
    static const bool pret = (remplir(chemin, produitsVendus, 0), true);
    (void)pret;
    pousser(state, chemin, g_vide);
}

// Reads the text of the first column of the one row the statement gives, then resets it.
std::string lireTexte(sqlite3* db, sqlite3_stmt* st) {
    // No row, or a NULL column, gives an empty string; any result code other than a row or the end
    // goes to arreter.
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        arreter(db, sqlite3_sql(st));
    std::string valeur;
    // Copied before the reset, because the pointer belongs to the statement and is no longer valid
    // after it.
    if (rc == SQLITE_ROW && sqlite3_column_text(st, 0))
        valeur = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_reset(st);
    return valeur;
}

// The same rows by hand on the full store: the processed check and the products read, the
// products, the sale, its processed rows, its change and the cursor written.
void BM_BarePushOf50Sales(benchmark::State& state) {
    const QString chemin = dossiers().path() + QStringLiteral("/nu/lan/zelvan_lan_server.db");
    // A file of its own, as large as the full store, so that neither benchmark works on rows left
    // by the other.
    static const bool pret = (remplir(chemin, 100000, 1000000), true);
    (void)pret;
    sqlite3* db = nullptr;
    if (sqlite3_open(chemin.toUtf8().constData(), &db) != SQLITE_OK)
        arreter(db, "open");
    // The synchronous and foreign key settings belong to a connection, not to the file, so this
    // raw one needs them set. In WAL mode, FULL syncs the log at each commit, a large part of what
    // a push costs.
    for (const char* pragma :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"})
        pas(db, preparer(db, pragma));
    sqlite3_stmt* traite = preparer(db, "SELECT 1 FROM sync_processed_events WHERE eventId = ?");
    sqlite3_stmt* lireProduit =
        preparer(db, "SELECT payload FROM sync_canonical_entities WHERE entrepriseId = 1 "
                     "AND etablissementId = 1 AND entityType = 'product' AND entityId = ?");
    // Serves both products and sales. Bound values survive a reset, so each use binds all four
    // parameters again.
    sqlite3_stmt* entite =
        preparer(db, "INSERT OR REPLACE INTO sync_canonical_entities VALUES (1, 1, ?, ?, ?, 0, ?)");
    sqlite3_stmt* evenement = preparer(db, "INSERT INTO sync_processed_events VALUES (?, ?)");
    sqlite3_stmt* agregat =
        preparer(db, "INSERT INTO sync_processed_aggregates VALUES (1, 'saleAggregate', ?)");
    sqlite3_stmt* ligne = preparer(db, "INSERT INTO sync_processed_lines VALUES (1, 'saleAggregate', ?, ?)");
    sqlite3_stmt* lireCurseur = preparer(db, "SELECT value FROM server_metadata WHERE key = 'lastCursor'");
    sqlite3_stmt* changement =
        preparer(db, "INSERT INTO sync_change_log VALUES (?, 1, 1, 'saleAggregate', ?, 'create', 1, ?)");
    sqlite3_stmt* curseur = preparer(db, "INSERT OR REPLACE INTO server_metadata VALUES ('lastCursor', ?)");
    sqlite3_stmt* debut = preparer(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* fin = preparer(db, "COMMIT");
    // Indexed by product number from 1 to 150, entry 0 being unused. Each starts at the version
    // remplir wrote, so the first push writes 2 and the second 3.
    std::vector<std::string> versions(produitsVendus + 1, "1");
    for (auto _ : state) {
        const int serie = ++g_serie;
        g_nu.push_back(chronometrer([&] {
            pas(db, debut);
            for (int n = 0; n < 50; ++n) {
                const std::string id = "VTE-" + std::to_string(serie) + "-" + std::to_string(n);
                lierTexte(traite, 1, "evt-" + id);
                // The answer is dropped: the id is new, and the read is there only for its cost.
                lireTexte(db, traite);
                for (int l = 0; l < 3; ++l) {
                    const int p = 1 + 3 * n + l;
                    const std::string pid = "p-" + std::to_string(p);
                    lierTexte(lireProduit, 1, pid);
                    // The payload is read and written back as it is. The baseline counts the row
                    // traffic, not the parsing or the stock arithmetic.
                    const std::string donnees = lireTexte(db, lireProduit);
                    lierTexte(entite, 1, "product");
                    lierTexte(entite, 2, pid);
                    sqlite3_bind_int64(entite, 3, std::stoll(versions[p]) + 1);
                    versions[p] = std::to_string(std::stoll(versions[p]) + 1);
                    lierTexte(entite, 4, donnees);
                    pas(db, entite);
                }
                // One text for both the entity and its change.
                const std::string payload = vente(id, 1 + 3 * n).dump();
                lierTexte(entite, 1, "saleAggregate");
                lierTexte(entite, 2, id);
                sqlite3_bind_int64(entite, 3, 1);
                lierTexte(entite, 4, payload);
                pas(db, entite);
                lierTexte(evenement, 1, "evt-" + id);
                lierTexte(evenement, 2, "2026-03-10T09:00:00.000Z");
                pas(db, evenement);
                lierTexte(agregat, 1, id);
                pas(db, agregat);
                for (int l = 0; l < 3; ++l) {
                    lierTexte(ligne, 1, id);
                    lierTexte(ligne, 2, id + "-" + std::to_string(l));
                    pas(db, ligne);
                }
                // Read from the table for every sale, inside the transaction, so it sees the value
                // the previous sale wrote. std::stoll throws on an empty string, so the row must
                // exist; remplir writes it.
                const long long dernier = std::stoll(lireTexte(db, lireCurseur)) + 1;
                sqlite3_bind_int64(changement, 1, dernier);
                lierTexte(changement, 2, id);
                lierTexte(changement, 3, payload);
                pas(db, changement);
                lierTexte(curseur, 1, std::to_string(dernier));
                pas(db, curseur);
            }
            // Inside the timed block, so the sync to disk counts here too.
            pas(db, fin);
        }));
    }
    // SQLite refuses to close a connection that still has unfinalised statements.
    for (sqlite3_stmt* st : {traite, lireProduit, entite, evenement, agregat, ligne, lireCurseur, changement,
                             curseur, debut, fin})
        sqlite3_finalize(st);
    sqlite3_close(db);
}

// Takes a copy, as sorting would reorder the caller's durations. For an even count it is the upper
// of the two middle values: of 20, the eleventh. An empty list, as when a filter leaves a
// benchmark out, gives 0.
double mediane(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// With medians of 30 000 and 12 000 us it prints 2.50. A base of 0 prints 0.00 instead of dividing
// by it. The goal is only printed beside the ratio, not compared with it.
void ratio(const char* nom, const std::vector<double>& systeme, const std::vector<double>& base,
           const char* but) {
    const double s = mediane(systeme);
    const double b = mediane(base);
    std::printf("%s: %.1f us; baseline: %.1f us (medians)\n", nom, s, b);
    std::printf("ratio %s %.2f goal %s\n", nom, b > 0 ? s / b : 0.0, but);
}

} // namespace

// A fixed count, because each push leaves rows behind: left to itself the library would choose how
// many pushes the store receives.
BENCHMARK(BM_PushOf50SalesOnAFullStore)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PushOf50SalesOnAnEmptyStore)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BarePushOf50Sales)->Unit(benchmark::kMillisecond)->Iterations(20);

ZELVAN_BANC_PRINCIPAL(sync_server_push_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratios need the vectors filled, so they come after the run.
    ratio("server_push_50_sales_vs_bare_sql", g_plein, g_nu, "3");
    ratio("server_push_full_vs_empty_store", g_plein, g_vide, "1.3");
    return 0;
}
