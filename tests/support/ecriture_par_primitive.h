/*
 * Gives SQLite a function that tells whether the writes now running on a connection come from the
 * stock and lot primitives, and installs triggers that abort when they don't. The constructor
 * registers a hook that SQLite runs for each connection it opens, and the hook adds the function
 * there. The triggers then call it before guarded writes, and it compares the running SQL with the
 * primitives' own texts. So the object must exist before the database is opened, and
 * `refuserHorsPrimitives` comes after the tables exist.
 */
#pragma once

#include "core/database_connection.h"
#include "stock/mouvement_lot.h"
#include "stock/mouvement_stock_produit.h"

#include <set>
#include <sqlite3.h>
#include <string>

namespace zelvan::test {

// `ecrit_par_primitive()` on every connection opened while `PrimitivesSurveillees` lives: 1 when
// the one write statement under way is one the stock and lot primitives prepared. With the
// triggers of `refuserHorsPrimitives`, any other statement that writes a product's stock or a
// lot's quantity or status fails.
class PrimitivesSurveillees {
public:
    PrimitivesSurveillees() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&enregistrer)); }
    // Only stops the hook for later connections; those already open keep the function.
    ~PrimitivesSurveillees() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&enregistrer)); }
    PrimitivesSurveillees(const PrimitivesSurveillees&) = delete;
    PrimitivesSurveillees& operator=(const PrimitivesSurveillees&) = delete;

    static void refuserHorsPrimitives(DatabaseConnection& db) {
        for (const char* sql : {
                 "CREATE TRIGGER test_lots_quantite BEFORE UPDATE OF quantiteDisponible, "
                 "quantiteDisponibleX2, "
                 "statut ON lots WHEN NOT ecrit_par_primitive() BEGIN SELECT RAISE(ABORT, 'lot hors "
                 "primitive'); END",
                 "CREATE TRIGGER test_lots_creation BEFORE INSERT ON lots WHEN NOT ecrit_par_primitive() "
                 "BEGIN SELECT RAISE(ABORT, 'lot hors primitive'); END",
                 "CREATE TRIGGER test_produits_stock BEFORE UPDATE OF stock, stockX2 ON produits WHEN NOT "
                 "ecrit_par_primitive() BEGIN SELECT RAISE(ABORT, 'stock hors primitive'); END",
             })
            db.execute(QString::fromLatin1(sql));
    }

private:
    // Collected once, on first use. Matching is by exact text, so a statement differing by a
    // single space is not recognised.
    static const std::set<std::string>& textes() {
        static const std::set<std::string> t = [] {
            std::set<std::string> s;
            for (const QStringList* liste :
                 {&MouvementLot::instructions(), &MouvementStockProduit::instructions()})
                for (const QString& texte : *liste)
                    s.insert(texte.toStdString());
            return s;
        }();
        return t;
    }
    static void ecritParPrimitive(sqlite3_context* contexte, int, sqlite3_value**) {
        sqlite3* base = sqlite3_context_db_handle(contexte);
        int ecritures = 0;
        bool toutes = true;
        for (sqlite3_stmt* s = sqlite3_next_stmt(base, nullptr); s; s = sqlite3_next_stmt(base, s)) {
            // Busy means stepped but neither finished nor reset; idle prepared statements and pure
            // reads don't count.
            if (!sqlite3_stmt_busy(s) || sqlite3_stmt_readonly(s))
                continue;
            ++ecritures;
            toutes = toutes && textes().count(sqlite3_sql(s)) == 1;
        }
        // One running primitive gives 1. A primitive beside another unfinished write gives 0, and
        // so does no write at all.
        sqlite3_result_int(contexte, ecritures > 0 && toutes ? 1 : 0);
    }
    static int enregistrer(sqlite3* base, char**, const sqlite3_api_routines*) {
        // The result depends on what is running, so the function is not flagged deterministic. An
        // error code returned here makes opening the connection fail.
        return sqlite3_create_function_v2(base, "ecrit_par_primitive", 0, SQLITE_UTF8, nullptr,
                                          &ecritParPrimitive, nullptr, nullptr, nullptr);
    }
};

} // namespace zelvan::test
