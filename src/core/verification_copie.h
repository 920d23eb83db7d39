#pragma once

#include <QString>

namespace zelvan {

// Whether a finished copy of a database passes SQLite's "quick_check", read-only.
//
// A large copy is checked table by table on a few connections at once (each table's b-tree
// with its indexes, and its NOT NULL columns), while another one accounts for every page of
// the file: each belongs to exactly one b-tree or to the free list, once. Together they find
// what one whole-file check finds, in the time of its longest table. A copy laid out
// otherwise (auto-vacuum's pointer maps, a file past the page SQLite keeps for its locks)
// takes the one whole-file check.
bool copieIntegre(const QString& chemin);

// The one whole-file "quick_check" of SQLite, read-only: what the check above must agree with.
bool copieIntegreEnUneFois(const QString& chemin);

} // namespace zelvan
