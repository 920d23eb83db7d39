// The upgrade of a version-5 file holding 100 000 legacy sale rows, against the insert of
// the same headers and lines with prepared statements in one transaction on a new file.
// The upgrade should stay within three times the insert.
#include "banc.h"
#include "core/database_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace zelvan;

namespace {

// Both benchmarks write this many sales, and the check after the upgrade expects as many detail
// lines.
constexpr int kLignesMigration = 100000;
constexpr int kProduitsMigration = 50;

// Runs a script of several statements split by semicolons. The error text belongs to SQLite, so it
// is copied into a string before being freed, and the copy is what gets thrown. Statements that
// ran before the failing one are not undone here.
void executerMigration(sqlite3* db, const char* sql) {
    char* erreur = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &erreur) != SQLITE_OK) {
        const std::string message = erreur ? erreur : "sqlite3_exec";
        sqlite3_free(erreur);
        throw std::runtime_error(message);
    }
}

// Compiles a single statement, the first in `sql`. The caller owns the result and must finalize it
// before closing the connection.
sqlite3_stmt* preparerMigration(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    return statement;
}

// For statements that return no rows: a SELECT that yields one would throw here. The reset readies
// the statement for the next round but keeps its bindings, so a parameter that is not bound again
// repeats its last value.
void pasMigration(sqlite3* db, sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    sqlite3_reset(statement);
}

// A shop at version 5: products, per-line purchases and per-line sales.
void construireVersion5(const QString& chemin) {
    sqlite3* db = nullptr;
    sqlite3_open(chemin.toUtf8().constData(), &db);
    // The script ends with BEGIN, so the products and sales below share one transaction, closed by
    // the COMMIT at the end of the function.
    executerMigration(
        db,
        "CREATE TABLE produits (id INTEGER PRIMARY KEY AUTOINCREMENT, nom TEXT NOT NULL, categorie TEXT NOT "
        "NULL, "
        "prixAchat REAL NOT NULL, prixVente REAL NOT NULL, stock REAL NOT NULL, codeBarres TEXT, image TEXT, "
        "imagePath TEXT DEFAULT '');"
        "CREATE TABLE achats (id INTEGER PRIMARY KEY AUTOINCREMENT, produitId INTEGER NOT NULL, produitNom "
        "TEXT "
        "NOT NULL, fournisseur TEXT, adresse TEXT DEFAULT '', telephone TEXT DEFAULT '', quantite INTEGER "
        "NOT NULL, "
        "prixAchat REAL NOT NULL, date TEXT NOT NULL);"
        "CREATE TABLE ventes (id INTEGER PRIMARY KEY AUTOINCREMENT, produitId INTEGER NOT NULL, produitNom "
        "TEXT "
        "NOT NULL, quantite INTEGER NOT NULL, prixAchat REAL NOT NULL, prixVente REAL NOT NULL, total REAL "
        "NOT "
        "NULL, benefice REAL NOT NULL, date TEXT NOT NULL);"
        "BEGIN");
    sqlite3_stmt* produit = preparerMigration(
        db, "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, codeBarres) "
            "VALUES (?, '', 100, 150, 1000, ?)");
    for (int i = 1; i <= kProduitsMigration; ++i) {
        const std::string nom = "Produit " + std::to_string(i);
        const std::string code = std::to_string(6000000000000LL + i);
        // SQLITE_TRANSIENT makes SQLite copy the text at once. `nom` and `code` die at the end of
        // each round while the statement lives on, so a borrowed pointer would dangle.
        sqlite3_bind_text(produit, 1, nom.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(produit, 2, code.c_str(), -1, SQLITE_TRANSIENT);
        pasMigration(db, produit);
    }
    sqlite3_finalize(produit);
    sqlite3_stmt* vente = preparerMigration(
        db, "INSERT INTO ventes (produitId, produitNom, quantite, prixAchat, prixVente, total, "
            "benefice, date) VALUES (?, 'Produit', ?, 100, 150, ?, ?, "
            "'2019-06-01T10:00:00.000')");
    for (int i = 0; i < kLignesMigration; ++i) {
        // Quantities cycle through 1 to 5 and products through 1 to 50. Row i = 7 sells 3 of
        // product 8: total 450, profit 150. `BM_InsertHeadersAndLines` repeats these formulas, and
        // the two must stay alike for the comparison to hold.
        const int quantite = 1 + i % 5;
        sqlite3_bind_int(vente, 1, 1 + i % kProduitsMigration);
        sqlite3_bind_int(vente, 2, quantite);
        sqlite3_bind_double(vente, 3, 150.0 * quantite);
        sqlite3_bind_double(vente, 4, 50.0 * quantite);
        pasMigration(db, vente);
    }
    sqlite3_finalize(vente);
    // A new SQLite file carries user_version 0, so without this line the file would not present
    // itself as version 5.
    executerMigration(db, "COMMIT; PRAGMA user_version = 5");
    sqlite3_close(db);
}

DatabaseLocation emplacement(const QTemporaryDir& dossier) {
    DatabaseLocation lieu;
    lieu.applicationSupportFolder = dossier.filePath(QStringLiteral("app"));
    lieu.defaultFolder = dossier.filePath(QStringLiteral("default"));
    lieu.appData = std::optional<QString>{};
    return lieu;
}

void BM_UpgradeVersion5(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dossier;
        // SQLite creates the file but not its folder. The path must also be the one the helper
        // opens: if it opened another file, the 100 000 rows would not be there and the check
        // below would fail.
        QDir().mkpath(dossier.filePath(QStringLiteral("app")));
        construireVersion5(dossier.filePath(QStringLiteral("app/zelvan_stock.db")));
        DatabaseHelper helper(emplacement(dossier));
        state.ResumeTiming();
        // The timed step: the upgrade happens inside this call. The helper was only constructed
        // during the pause.
        helper.database();
        state.PauseTiming();
        // Each legacy row must have become one detail line, so an upgrade that lost rows or did
        // nothing cannot pass for a fast one.
        const auto groupes = helper.database()->scalar(QStringLiteral("SELECT COUNT(*) FROM details_ventes"));
        if (!groupes || groupes->toInt() != kLignesMigration) {
            state.SkipWithError("the upgrade did not regroup every legacy sale");
        }
        state.ResumeTiming();
    }
}

void BM_InsertHeadersAndLines(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dossier;
        // The helper creates the current schema and the 50 products that the lines refer to.
        // Helper and connection end with the lambda, and only the path goes on to the bare
        // connection.
        const QString chemin = [&] {
            DatabaseHelper helper(emplacement(dossier));
            auto connexion = helper.database();
            connexion->transaction([](DatabaseExecutor& db) {
                for (int i = 1; i <= kProduitsMigration; ++i) {
                    db.execute(
                        QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock) "
                                       "VALUES (?, '', 100, 150, 1000)"),
                        {QStringLiteral("Produit %1").arg(i)});
                }
            });
            return connexion->path();
        }();
        sqlite3* db = nullptr;
        sqlite3_open(chemin.toUtf8().constData(), &db);
        // Both settings belong to the connection, not the file, and SQLite ignores a change of
        // foreign_keys inside a transaction, so this has to precede the BEGIN. With the keys
        // enforced, each line needs an existing header and product.
        executerMigration(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL");
        sqlite3_stmt* entete = preparerMigration(
            db, "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                "nombreArticles, reference) VALUES ('2019-06-01T10:00:00.000', ?, ?, ?, ?, ?)");
        sqlite3_stmt* ligne =
            preparerMigration(db, "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, "
                                  "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne) "
                                  "VALUES (?, ?, 'Produit', ?, 100, 150, ?, ?)");
        state.ResumeTiming();
        // Takes the write lock at the start, and one transaction holds the 200 000 inserts.
        executerMigration(db, "BEGIN IMMEDIATE");
        for (int i = 0; i < kLignesMigration; ++i) {
            const int quantite = 1 + i % 5;
            const std::string reference = "HIST-" + std::to_string(i + 1);
            // For i = 7 the quantity is 3: total 450, cost 300, profit 150, reference HIST-8.
            sqlite3_bind_double(entete, 1, 150.0 * quantite);
            sqlite3_bind_double(entete, 2, 100.0 * quantite);
            sqlite3_bind_double(entete, 3, 50.0 * quantite);
            sqlite3_bind_int(entete, 4, quantite);
            sqlite3_bind_text(entete, 5, reference.c_str(), -1, SQLITE_TRANSIENT);
            pasMigration(db, entete);
            // Must be read after the header is inserted and before the line is: once the line is
            // in, this call would return the line's own id.
            sqlite3_bind_int64(ligne, 1, sqlite3_last_insert_rowid(db));
            sqlite3_bind_int(ligne, 2, 1 + i % kProduitsMigration);
            sqlite3_bind_int(ligne, 3, quantite);
            sqlite3_bind_double(ligne, 4, 150.0 * quantite);
            sqlite3_bind_double(ligne, 5, 50.0 * quantite);
            pasMigration(db, ligne);
        }
        // The commit stays inside the timing because it carries the final write to disk; closing
        // the statements and the connection does not.
        executerMigration(db, "COMMIT");
        state.PauseTiming();
        sqlite3_finalize(entete);
        sqlite3_finalize(ligne);
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

} // namespace

// Three rounds only, since each one builds a new database from scratch.
BENCHMARK(BM_UpgradeVersion5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertHeadersAndLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints no ratio of its own, unlike a bench with a goal line: the two times in the library's
// report are to be compared by hand.
ZELVAN_BANC_PRINCIPAL(migration_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
