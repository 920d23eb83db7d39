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

private:
    int m_code;
};

// Misuse of the access layer by the program itself, such as a statement on the bare
// connection from inside a transaction (which would otherwise wait for itself).
class DatabaseUsageError : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
};

} // namespace zelvan
