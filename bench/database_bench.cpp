// A sale-shaped transaction (ten inserts and one update) through the access layer and
// the same statements on a bare sqlite3 handle, in both journal modes.
#include "banc.h"
#include "core/database_helper.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace zelvan;

namespace {
// BM_DatabaseHelper cuts this text at each semicolon, so none may appear inside a statement. The
// stock of 1 000 000 loses 1 per transaction, which leaves room for a million of them before the
// update's guard stops matching.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS lignes (id INTEGER PRIMARY KEY AUTOINCREMENT, venteId INTEGER, "
    "produitId INTEGER, quantite REAL, prix REAL, total REAL);"
    "CREATE TABLE IF NOT EXISTS stock (id INTEGER PRIMARY KEY, quantite REAL);"
    "INSERT OR IGNORE INTO stock VALUES (1, 1000000);";

// mode 0: rollback journal, 1: write-ahead log, both with full synchronisation;
// mode 2: write-ahead log without fsync, which isolates the access layer's own cost.
const char* journalPragma(int mode) {
    // Mode 2 shares the write-ahead log of mode 1; only syncPragma tells them apart.
    return mode == 0 ? "PRAGMA journal_mode = DELETE" : "PRAGMA journal_mode = WAL";
}
const char* syncPragma(int mode) {
    return mode == 2 ? "PRAGMA synchronous = OFF" : "PRAGMA synchronous = FULL";
}

void configure(sqlite3* db, int mode) {
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    sqlite3_exec(db, journalPragma(mode), nullptr, nullptr, nullptr);
    sqlite3_exec(db, syncPragma(mode), nullptr, nullptr, nullptr);
    sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
}

void BM_BareSqlite(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    // A new folder for each call of the function, so no run inherits the rows of another. It is
    // declared before the handle and removed after sqlite3_close.
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_open(dir.filePath(QStringLiteral("b.db")).toUtf8().constData(), &db);
    configure(db, mode);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO lignes (venteId, produitId, quantite, prix, total) VALUES (?, ?, ?, ?, ?)", -1,
        &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE stock SET quantite = quantite - ? WHERE id = ? AND quantite >= ?", -1,
                       &update, nullptr);
    int vente = 0;
    for (auto _ : state) {
        // Takes the write lock at once rather than at the first insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        ++vente;
        for (int i = 0; i < 10; ++i) {
            // Products 0 to 9, each line worth 2 x 1500 = 3000.
            sqlite3_bind_int64(insert, 1, vente);
            sqlite3_bind_int64(insert, 2, i);
            sqlite3_bind_double(insert, 3, 2.0);
            sqlite3_bind_double(insert, 4, 1500.0);
            sqlite3_bind_double(insert, 5, 3000.0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_bind_double(update, 1, 1.0);
        sqlite3_bind_int64(update, 2, 1);
        // The guard of the update: the row changes only if at least the quantity taken, 1, is in
        // stock.
        sqlite3_bind_double(update, 3, 1.0);
        sqlite3_step(update);
        sqlite3_reset(update);
        // Modes 0 and 1 wait here for the disk, which can outweigh the ten inserts; mode 2 does
        // not.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Both statements go before the handle: sqlite3_close refuses to close while one remains.
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
}

void BM_DatabaseHelper(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    DatabaseLocation location;
    location.applicationSupportFolder = dir.filePath(QStringLiteral("app"));
    location.defaultFolder = dir.filePath(QStringLiteral("default"));
    location.appData = std::optional<QString>{};
    DatabaseHelper helper(location);
    auto db = helper.database();
    db->execute(QString::fromLatin1(journalPragma(mode)));
    db->execute(QString::fromLatin1(syncPragma(mode)));
    // Gives three statements, executed one at a time; the empty piece after the last semicolon is
    // skipped.
    for (const auto& statement : QString::fromUtf8(kSchema).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        db->execute(statement);
    }
    // Built once outside the loop, so the timing holds the access layer's work and not the making
    // of these strings.
    const QString insert = QStringLiteral(
        "INSERT INTO lignes (venteId, produitId, quantite, prix, total) VALUES (?, ?, ?, ?, ?)");
    const QString update =
        QStringLiteral("UPDATE stock SET quantite = quantite - ? WHERE id = ? AND quantite >= ?");
    qlonglong vente = 0;
    for (auto _ : state) {
        ++vente;
        db->transaction([&](DatabaseExecutor& txn) {
            for (int i = 0; i < 10; ++i) {
                txn.rawInsert(insert, {vente, i, 2.0, 1500.0, 3000.0});
            }
            // Exactly one stock row must change; otherwise the exception leaves the transaction's
            // body and the benchmark does not go on with a missing update.
            if (txn.rawUpdate(update, {1.0, 1, 1.0}) != 1) {
                throw std::runtime_error("stock");
            }
        });
    }
}
} // namespace

// Both functions take the same three modes, so their results compare line by line under one mode.
BENCHMARK(BM_BareSqlite)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DatabaseHelper)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(database_bench) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
