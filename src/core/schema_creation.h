#pragma once

#include "core/database_executor.h"

namespace zelvan {

// The creation procedure of a new database: each step is a separate operation on an
// executor so that the upgrade and the reset of commercial data can run it again.
class SchemaCreation {
public:
    // Runs every creation step in order (inside the opening's exclusive transaction).
    static void createDB(DatabaseExecutor& db, int version);
    // The steps the reset of commercial data runs again on emptied tables.
    static void recreerSocleInitial(DatabaseExecutor& db);

    static void creerTableParametres(DatabaseExecutor& db);
};

} // namespace zelvan
