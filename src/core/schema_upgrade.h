#pragma once

#include "core/database_executor.h"

namespace zelvan {

// The upgrade procedure of a database written by an earlier version of the program.
class SchemaUpgrade {
public:
    // Runs every version step above `ancienneVersion` up to `nouvelleVersion`, inside the
    // opening's exclusive transaction: a failure leaves the file as it was.
    static void onUpgrade(DatabaseExecutor& db, int ancienneVersion, int nouvelleVersion);
};

} // namespace zelvan
