#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A failure reported by SQLite; `code()` is SQLite's extended result code.
class DatabaseException : public ZelvanException {
public:
    DatabaseException(const QString& message, int code = 0) : ZelvanException(message), m_code(code) {}

    int code() const { return m_code; }
    // True for the constraint family (unique, foreign key, check, not null).
    bool isConstraintViolation() const { return (m_code & 0xff) == 19; }
    // True for a collision with a UNIQUE index or a primary key, told by SQLite's extended
    // result code (SQLITE_CONSTRAINT_UNIQUE 2067, SQLITE_CONSTRAINT_PRIMARYKEY 1555), never
    // by its wording.
    bool isUniqueViolation() const { return m_code == 2067 || m_code == 1555; }
    // True when the disk or the file system has no room left (SQLITE_FULL).
    bool isDiskFull() const { return (m_code & 0xff) == 13; }

private:
    int m_code;
};

// Misuse of the access layer by the program itself, such as a statement on the bare
// connection from inside a transaction (which would otherwise wait for itself).
class DatabaseUsageError : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
};

// The COMMIT itself failed (a disk sync, a full disk, the checkpoint that follows it). What
// the transaction wrote may still sit in the write-ahead log and show at the next opening:
// its outcome is not known. `CommitIncertain` turns it into a known one.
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

} // namespace zelvan
