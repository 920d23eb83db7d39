#pragma once

// The bare side of a benchmark: statements through the SQLite C API alone. A failing
// statement ends the run with its text and SQLite's message, so a baseline never
// measures an error path.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zelvan::mesure {

[[noreturn]] inline void arreter(sqlite3* db, const char* quoi) {
    std::fprintf(stderr, "bare SQL: %s: %s\n", quoi, sqlite3_errmsg(db));
    std::exit(3);
}

inline sqlite3_stmt* preparer(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        arreter(db, sql);
    return st;
}

// One step, then the statement is ready for its next bindings.
inline void pas(sqlite3* db, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        arreter(db, sqlite3_sql(st));
    sqlite3_reset(st);
}

inline void lierTexte(sqlite3_stmt* st, int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

} // namespace zelvan::mesure
