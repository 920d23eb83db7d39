/*
 * Records the SQL statements the program runs during an action, and replays them on a bare
 * connection as a baseline. A hook installed for the whole process puts a trace callback on each
 * connection opened afterwards; the callback fills one shared list while a recording is on. The
 * recorded texts can then be summed up by kind and table, or prepared once and executed
 * repeatedly. The hook must be installed before the connections to observe are opened.
 */
#include "compteur_instructions.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cctype>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <sstream>

namespace zelvan::mesure {

namespace {

// Shared by all traced connections, whatever their thread: a recording also picks up statements
// run elsewhere while the action lasts.
std::atomic<bool> g_actif{false};
std::mutex g_verrou;
std::vector<std::string> g_releve;

int tracer(unsigned, void*, void* instruction, void* texte) {
    if (!g_actif.load())
        return 0;
    const char* sql = static_cast<const char*>(texte);
    // A statement run by a trigger arrives as a comment "-- TRIGGER name".
    if (!sql || (sql[0] == '-' && sql[1] == '-'))
        return 0;
    // With the bound values written in, so that a baseline can run the very same statement.
    char* developpee = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(instruction));
    std::lock_guard lock(g_verrou);
    // The expansion is null when memory runs out or the text passes SQLite's length limit; the
    // text with its placeholders is then kept.
    g_releve.emplace_back(developpee ? developpee : sql);
    sqlite3_free(developpee);
    return 0;
}

int surOuverture(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &tracer, nullptr);
    return SQLITE_OK;
}

// "INSERT INTO details_ventes (..." -> "INSERT details_ventes"; "SELECT ..." -> "SELECT <first table>".
std::string genre(const std::string& sql) {
    std::istringstream mots(sql);
    std::string premier;
    mots >> premier;
    for (auto& c : premier)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string mot;
    std::string precedent;
    while (mots >> mot) {
        std::string haut = precedent;
        for (auto& c : haut)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Looks at the word before the current one: "DELETE FROM ventes;" gives "DELETE ventes".
        // UPDATE has no such keyword, so its second word is taken. Without a table, as in
        // "COMMIT", the first word stands alone.
        if (haut == "INTO" || haut == "FROM" || (premier == "UPDATE" && precedent.empty())) {
            std::string table;
            for (const char c : mot)
                if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
                    table += c;
            return premier + " " + table;
        }
        precedent = mot;
    }
    return premier;
}

} // namespace

RejeuBrut::RejeuBrut(sqlite3* db, const std::vector<std::string>& instructions) {
    for (const auto& sql : instructions) {
        sqlite3_stmt* s = nullptr;
        // A text that does not compile on this connection is left out of the replay. Values are
        // already literals, so nothing needs binding.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && s)
            m_instructions.push_back(s);
    }
}

// Must run before the connection is closed, as SQLite refuses to close one with live statements.
RejeuBrut::~RejeuBrut() {
    for (sqlite3_stmt* s : m_instructions)
        sqlite3_finalize(s);
}

// Returns the number of column values met: three rows of four columns count 12. Statements that
// write do write again at each call.
long RejeuBrut::executer() {
    long valeurs = 0;
    for (sqlite3_stmt* s : m_instructions) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            valeurs += lireLigne(s);
        }
        sqlite3_reset(s);
    }
    return valeurs;
}

int lireLigne(sqlite3_stmt* s) {
    const int colonnes = sqlite3_column_count(s);
    for (int c = 0; c < colonnes; ++c) {
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER:
            // Keeps the compiler from dropping a read whose result is unused.
            benchmark::DoNotOptimize(sqlite3_column_int64(s, c));
            break;
        case SQLITE_FLOAT:
            benchmark::DoNotOptimize(sqlite3_column_double(s, c));
            break;
        case SQLITE_TEXT:
            benchmark::DoNotOptimize(sqlite3_column_text(s, c));
            benchmark::DoNotOptimize(sqlite3_column_bytes(s, c));
            break;
        default:
            break;
        }
    }
    // Nulls and blobs count too, though their content is not read.
    return colonnes;
}

void CompteurInstructions::installer() {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&surOuverture));
}

std::vector<std::string> CompteurInstructions::relever(const std::function<void()>& action) {
    {
        std::lock_guard lock(g_verrou);
        g_releve.clear();
    }
    g_actif = true;
    action();
    g_actif = false;
    // The copy is made under the lock, as a callback on another thread may still be adding its
    // statement.
    std::lock_guard lock(g_verrou);
    return g_releve;
}

std::string CompteurInstructions::resume(const std::vector<std::string>& instructions) {
    std::map<std::string, int> nombres;
    for (const auto& sql : instructions)
        ++nombres[genre(sql)];
    std::ostringstream texte;
    texte << instructions.size() << " statements:";
    // The map sorts the kinds, so equal recordings give equal texts, such as "3 statements: INSERT
    // details_ventes x2; UPDATE ventes x1;".
    for (const auto& [g, n] : nombres)
        texte << " " << g << " x" << n << ";";
    return texte.str();
}

} // namespace zelvan::mesure
