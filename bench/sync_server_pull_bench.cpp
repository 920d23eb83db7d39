// The server's reads and its first-server upload at work: one pull page of 500 changes near the
// end of a log of 1 000 000 changes against the same page of a log of 1 000 (keyset paging costs
// the page, not the log); the whole snapshot of 100 000 products page after page against a bare
// keyset SELECT of the same rows; one bootstrap page of 100 products against its bare inserts;
// the last two figures measure their two sides in turns.
#include "banc.h"
#include "core/database_worker.h"
#include "sql_brut.h"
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

// Each pair holds one comparison's durations in microseconds, the measured side and its baseline.
// The benchmarks only append to them; the medians are taken once all runs are over, so a benchmark
// that was filtered out leaves its vectors empty.
std::vector<double> g_page1m, g_page1k, g_snapshot, g_snapshotNu, g_bootstrap, g_bootstrapNu;
// Shared by the server and the bare side of the bootstrap benchmark so that their product ids
// never meet: the first iteration takes 1 and 2, the next 3 and 4.
int g_serie = 0;

// The text serves both as the payload of the raw inserts and, parsed again, as a bootstrap item,
// so both sides carry products of the same shape; only the id and the name built from it vary.
std::string produit(const std::string& id) {
    return Json{
        {"syncId", id}, {"nom", "Produit " + id}, {"prixAchat", 500}, {"prixVente", 800}, {"stock", 10}}
        .dump();
}

// A server file whose log holds `changements` product creates (and the products themselves).
void remplir(const QString& chemin, int changements) {
    // Goes first because sqlite3_open creates neither folders nor tables, and the inserts below
    // need both.
    LanServerDatabaseHelper(chemin).database();
    sqlite3* db = nullptr;
    if (sqlite3_open(chemin.toUtf8().constData(), &db) != SQLITE_OK)
        arreter(db, "open");
    // One transaction around the whole fill; otherwise each insert would commit on its own, which
    // is very slow for a million changes.
    pas(db, preparer(db, "BEGIN"));
    // The values are given by position, without column names, so a change to the columns of these
    // tables must be carried over here and in BootstrapNu.
    sqlite3_stmt* e =
        preparer(db, "INSERT INTO sync_canonical_entities VALUES (1, 1, 'product', ?, 1, 0, ?)");
    sqlite3_stmt* c =
        preparer(db, "INSERT INTO sync_change_log VALUES (?, 1, 1, 'product', ?, 'create', 1, ?)");
    for (int i = 1; i <= changements; ++i) {
        const std::string id = "p-" + std::to_string(i);
        const std::string donnees = produit(id);
        lierTexte(e, 1, id);
        lierTexte(e, 2, donnees);
        pas(db, e);
        // Cursors are set by hand and run from 1 to changements without a gap; the starting point
        // chosen in pageVers and the row counts checked later rest on this.
        sqlite3_bind_int64(c, 1, i);
        lierTexte(c, 2, id);
        lierTexte(c, 3, donnees);
        pas(db, c);
    }
    sqlite3_finalize(e);
    sqlite3_finalize(c);
    // The rows are written without going through the server, so the last cursor has to be recorded
    // by hand too: 1000 for a log of 1000 changes.
    sqlite3_stmt* curseur = preparer(db, "INSERT OR REPLACE INTO server_metadata VALUES ('lastCursor', ?)");
    lierTexte(curseur, 1, std::to_string(changements));
    pas(db, curseur);
    sqlite3_finalize(curseur);
    pas(db, preparer(db, "COMMIT"));
    sqlite3_close(db);
}

// Uses a monotonic clock, so an adjustment of the system time cannot distort a duration. The
// action must wait for its own work to end: the callers block on result() inside it, otherwise
// only the launch of the operation would be timed.
template <typename Action> double chronometrer(Action&& action) {
    const auto debut = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - debut).count();
}

QTemporaryDir& dossiers() {
    // Created on first use and shared by all the benchmarks, each of which works under its own
    // subfolder; the folder is removed when the program ends.
    static QTemporaryDir dossier;
    return dossier;
}

const SyncAuthContext contexte{QStringLiteral("jeton"), QStringLiteral("poste"), 1, 1, std::nullopt};

// The principal device's server over a file, ready for its operations.
struct Serveur {
    // Members are built in the order of their declaration, not of this list: the gateway comes
    // last because it is given the worker, the store and the grants, and it is destroyed first.
    // Moving it above them would hand it objects not yet built.
    explicit Serveur(const QString& chemin) : helper(chemin), store(helper), gateway(worker, store, grants) {
        // Registers the same token that contexte carries into every pull and bootstrap call.
        gateway.registerToken(contexte.token, {1}, 1, {}, 1, true);
        // Waits here so that the start-up work stays out of the first measured duration.
        gateway.initialize().waitForFinished();
    }
    DatabaseWorker worker;
    LanServerDatabaseHelper helper;
    SqliteSynchronisationServerStore store;
    SyncTokenGrants grants;
    PersistentSynchronisationRemoteGateway gateway;
};

void pageVers(benchmark::State& state, int taille, std::vector<double>& durees) {
    // The size is part of the path, so the two logs live in separate files.
    const QString chemin = dossiers().path() + QStringLiteral("/log-%1/lan/zelvan_lan_server.db").arg(taille);
    remplir(chemin, taille);
    Serveur serveur(chemin);
    // Starts 600 changes before the end, so a page of 500 is full and does not reach the last
    // change: from 999400 in the log of a million, from 400 in the log of a thousand. A size below
    // 600 would give a negative cursor.
    const QString curseur = QString::number(taille - 600);
    for (auto _ : state) {
        SyncPullResult r;
        durees.push_back(
            chronometrer([&] { r = serveur.gateway.pull({}, contexte, curseur, 500).result(); }));
        if (r.changes.size() != 500)
            state.SkipWithError("the page does not hold 500 changes");
    }
}

void BM_PullPageAt1MChanges(benchmark::State& state) {
    pageVers(state, 1000000, g_page1m);
}

void BM_PullPageAt1KChanges(benchmark::State& state) {
    pageVers(state, 1000, g_page1k);
}

QString cheminSnapshot() {
    // The static is filled by the first call only; later calls return the path without writing the
    // 100 000 products again.
    static const QString chemin = [] {
        const QString c = dossiers().path() + QStringLiteral("/snapshot/lan/zelvan_lan_server.db");
        remplir(c, 100000);
        return c;
    }();
    return chemin;
}

// The whole snapshot through the server, page after page; the number of changes it held.
qsizetype snapshotEntier(Serveur& serveur) {
    qsizetype total = 0;
    // No cursor asks for the first page; after that, the cursor of each answer is sent back as it
    // came, until the server says there is no more.
    std::optional<QString> curseur;
    for (;;) {
        const SyncPullResult page = serveur.gateway.pull({}, contexte, curseur, 1000).result();
        total += page.changes.size();
        curseur = page.cursor;
        if (!page.hasMore)
            return total;
    }
}

// The same rows by a bare keyset SELECT, page after page; the number of rows read.
long long selectNu(sqlite3_stmt* st) {
    long long total = 0;
    // Cursors begin at 1, so "cursor > 0" takes in the first row.
    long long curseur = 0;
    for (;;) {
        sqlite3_bind_int64(st, 1, curseur);
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            curseur = sqlite3_column_int64(st, 0);
            // Copies the payload out of SQLite, so that this side also pays for reading the text
            // and not just for stepping over rows; DoNotOptimize keeps the compiler from dropping
            // the copy.
            std::string payload(reinterpret_cast<const char*>(sqlite3_column_text(st, 5)));
            benchmark::DoNotOptimize(payload);
            ++n;
        }
        // A statement must be reset before its parameter can be bound again for the next page.
        sqlite3_reset(st);
        total += n;
        // A short page ends the walk. With 100 000 rows the first 100 pages are full, so a 101st,
        // empty one is read before the loop stops.
        if (n < 1000)
            return total;
    }
}

// Both walks in each iteration, in turns (the server first, then the bare SELECT first): a busy
// moment of the machine weighs on both alike instead of on whichever ran at the time.
void BM_WholeSnapshotAndBareSelectInTurns(benchmark::State& state) {
    Serveur serveur(cheminSnapshot());
    sqlite3* db = nullptr;
    if (sqlite3_open(cheminSnapshot().toUtf8().constData(), &db) != SQLITE_OK)
        arreter(db, "open");
    // Prepared once, outside the timed part: the baseline measures the reads, not the parsing of
    // the SQL.
    sqlite3_stmt* st =
        preparer(db, "SELECT cursor, entityType, entityId, operation, serverVersion, payload FROM "
                     "sync_change_log WHERE entrepriseId = 1 AND etablissementId = 1 AND cursor > ? "
                     "ORDER BY cursor LIMIT 1000");
    // Over five iterations the server goes first in the first, third and fifth, the bare SELECT in
    // the other two.
    bool serveurDabord = true;
    for (auto _ : state) {
        qsizetype parServeur = 0;
        long long parSelect = 0;
        const auto serveurSeul = [&] {
            g_snapshot.push_back(chronometrer([&] { parServeur = snapshotEntier(serveur); }));
        };
        const auto selectSeul = [&] {
            g_snapshotNu.push_back(chronometrer([&] { parSelect = selectNu(st); }));
        };
        if (serveurDabord) {
            serveurSeul();
            selectSeul();
        } else {
            selectSeul();
            serveurSeul();
        }
        serveurDabord = !serveurDabord;
        // Both walks must have read all the products, or their durations would not compare the
        // same work.
        if (parServeur != 100000 || parSelect != 100000) {
            state.SkipWithError("a walk does not read every product");
            break;
        }
    }
    // The statement goes before the connection, because sqlite3_close refuses to close while one
    // is still open.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

std::vector<Json> cent(int serie) {
    std::vector<Json> items;
    // Ids join the series and the rank, from "b-1-0" to "b-1-99" for series 1, so no two pages
    // share a product.
    for (int i = 0; i < 100; ++i)
        items.push_back(Json::parse(produit("b-" + std::to_string(serie) + "-" + std::to_string(i))));
    return items;
}

// The same rows by hand: the presence check and, for each item, the entity and its change, the
// cursor and the page key.
class BootstrapNu {
public:
    BootstrapNu() {
        const QString chemin = dossiers().path() + QStringLiteral("/bootstrap-nu/lan/zelvan_lan_server.db");
        LanServerDatabaseHelper(chemin).database();
        if (sqlite3_open(chemin.toUtf8().constData(), &m_db) != SQLITE_OK)
            arreter(m_db, "open");
        // Set before any transaction: SQLite cannot switch to WAL inside one and ignores a change
        // of foreign_keys there. With synchronous at FULL, each commit in WAL mode waits for its
        // fsync.
        for (const char* pragma :
             {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"})
            pas(m_db, preparer(m_db, pragma));
        m_existe = preparer(m_db, "SELECT 1 FROM sync_canonical_entities WHERE entrepriseId = 1 AND "
                                  "etablissementId = 1 AND entityType = 'product' AND entityId = ?");
        m_entite = preparer(m_db, "INSERT INTO sync_canonical_entities VALUES (1, 1, 'product', ?, 1, 0, ?)");
        m_changement =
            preparer(m_db, "INSERT INTO sync_change_log VALUES (?, 1, 1, 'product', ?, 'create', 1, ?)");
        m_curseur = preparer(m_db, "INSERT OR REPLACE INTO server_metadata VALUES ('lastCursor', ?)");
        m_pageCle = preparer(m_db, "INSERT INTO sync_bootstrap_pages VALUES (?, '2026-03-10T09:00:00Z')");
        // Takes the write lock at the start rather than at the first insert.
        m_debut = preparer(m_db, "BEGIN IMMEDIATE");
        m_fin = preparer(m_db, "COMMIT");
    }
    ~BootstrapNu() {
        for (sqlite3_stmt* st : {m_existe, m_entite, m_changement, m_curseur, m_pageCle, m_debut, m_fin})
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }

    void page(int serie, const std::vector<Json>& items) {
        pas(m_db, m_debut);
        for (const Json& item : items) {
            const std::string id = item["syncId"].get<std::string>();
            // The ids are new, so the check finds nothing and its answer is not read; it is run
            // for its cost alone.
            lierTexte(m_existe, 1, id);
            pas(m_db, m_existe);
            // Turning the item back into text is inside the timed part, so the baseline bears that
            // cost as well.
            const std::string donnees = item.dump();
            lierTexte(m_entite, 1, id);
            lierTexte(m_entite, 2, donnees);
            pas(m_db, m_entite);
            // Incremented before it is bound: the first page writes cursors 1 to 100, the second
            // 101 to 200.
            sqlite3_bind_int64(m_changement, 1, ++m_dernier);
            lierTexte(m_changement, 2, id);
            lierTexte(m_changement, 3, donnees);
            pas(m_db, m_changement);
            lierTexte(m_curseur, 1, std::to_string(m_dernier));
            pas(m_db, m_curseur);
        }
        // Series 2, the first one written by hand, gives the key "1:1:session:product:2".
        lierTexte(m_pageCle, 1, "1:1:session:product:" + std::to_string(serie));
        pas(m_db, m_pageCle);
        pas(m_db, m_fin);
    }

private:
    // Opened and prepared by the constructor, released by the destructor; a copy of the object
    // would release them twice.
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_existe = nullptr;
    sqlite3_stmt* m_entite = nullptr;
    sqlite3_stmt* m_changement = nullptr;
    sqlite3_stmt* m_curseur = nullptr;
    sqlite3_stmt* m_pageCle = nullptr;
    sqlite3_stmt* m_debut = nullptr;
    sqlite3_stmt* m_fin = nullptr;
    long long m_dernier = 0;
};

// One bootstrap page through the server and the same page by hand, in turns (the server first,
// then the bare inserts first): each commits with its fsync, and a busy disk or machine weighs on
// both alike.
void BM_BootstrapPageAndBareInsertsInTurns(benchmark::State& state) {
    const QString chemin = dossiers().path() + QStringLiteral("/bootstrap/lan/zelvan_lan_server.db");
    Serveur serveur(chemin);
    BootstrapNu nu;
    bool serveurDabord = true;
    for (auto _ : state) {
        const int serieServeur = ++g_serie;
        const SyncBootstrapPage page{QStringLiteral("session"),
                                     QStringLiteral("product"),
                                     serieServeur,
                                     false,
                                     cent(serieServeur),
                                     std::nullopt};
        const int serieNue = ++g_serie;
        // Built before the timer starts, like the server's page above, so that making the products
        // counts for neither side.
        const std::vector<Json> items = cent(serieNue);
        SyncBootstrapResult r;
        const auto parServeur = [&] {
            g_bootstrap.push_back(
                chronometrer([&] { r = serveur.gateway.bootstrap({}, contexte, page).result(); }));
        };
        const auto aLaMain = [&] {
            g_bootstrapNu.push_back(chronometrer([&] { nu.page(serieNue, items); }));
        };
        if (serveurDabord) {
            parServeur();
            aLaMain();
        } else {
            aLaMain();
            parServeur();
        }
        serveurDabord = !serveurDabord;
        if (!r.accepted) {
            state.SkipWithError("the page was not accepted");
            break;
        }
    }
}

// Takes its own copy, since sorting would disturb the caller's samples. With an even count it
// returns the upper of the two middle values: the 11th smallest of 20, the 3rd of 5.
double mediane(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The goal is only printed beside the ratio, not compared with it. A baseline of zero, as when a
// benchmark did not run, prints 0.00 instead of dividing by zero.
void ratio(const char* nom, const std::vector<double>& systeme, const std::vector<double>& base,
           const char* but) {
    const double s = mediane(systeme);
    const double b = mediane(base);
    std::printf("%s: %.1f us; baseline: %.1f us (medians)\n", nom, s, b);
    std::printf("ratio %s %.2f goal %s\n", nom, b > 0 ? s / b : 0.0, but);
}

} // namespace

// The fixed count also keeps the library from calling the function several times to find a
// suitable one, which would fill the same log file again with the same cursors.
BENCHMARK(BM_PullPageAt1MChanges)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PullPageAt1KChanges)->Unit(benchmark::kMillisecond)->Iterations(20);
// In the two benchmarks run in turns, the library's own time covers both sides together; the
// figures to compare are the ratios printed at the end.
BENCHMARK(BM_WholeSnapshotAndBareSelectInTurns)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BootstrapPageAndBareInsertsInTurns)->Unit(benchmark::kMillisecond)->Iterations(20);

ZELVAN_BANC_PRINCIPAL(sync_server_pull_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the run because the vectors are filled only by it.
    ratio("server_pull_page_at_1m_vs_at_1k", g_page1m, g_page1k, "1.5");
    ratio("server_snapshot_100k_vs_bare_select", g_snapshot, g_snapshotNu, "2");
    ratio("server_bootstrap_page_vs_bare_sql", g_bootstrap, g_bootstrapNu, "2");
    return 0;
}
