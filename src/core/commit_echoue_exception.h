#pragma once

#include "core/database_exception.h"

namespace zelvan {

// The COMMIT itself failed (a disk sync, a full disk). What the transaction wrote may still
// sit in the write-ahead log and show at the next opening: its outcome is not known.
// `CommitIncertain` turns it into a known one.
class CommitEchoueException : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
};

// A write whose commit failed and whose lookup could not run either: nobody can tell yet
// whether it is stored.
class IssueInconnueException : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
};

// True when the disk or the file system has no room left (SQLite's FULL code), the one disk
// failure a user can mend.
inline bool disquePlein(const DatabaseException& erreur) {
    return (erreur.code() & 0xff) == 13;
}

} // namespace zelvan
