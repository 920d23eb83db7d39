#pragma once

#include "core/database_executor.h"

#include <QString>
#include <QVariantMap>

namespace zelvan::test {

// Database files as earlier versions of the program left them, for the upgrade tests.
//
// The tables that only old versions created are written out here, column by column, with
// the version that gave each column; a file of version N holds exactly the columns of
// version N or earlier. Tables of the current schema are made by the creation step that
// the version introducing them ran, without the columns that later versions added. None
// of this goes through the upgrade itself.
class LegacyDatabase {
public:
    // Writes at `chemin` a file of schema version `version` (1 to 48) holding the sample
    // rows of `remplirExemples`.
    static void construire(const QString& chemin, int version);
    // The tables and indexes of version `version`, empty.
    static void creerSchema(DatabaseExecutor& db, int version);
    // The sample rows of a shop at version `version` (see the .cpp for what each is for).
    static void remplirExemples(DatabaseExecutor& db, int version);
    // Inserts a row, giving every NOT NULL column without default that `valeurs` leaves out
    // a plain value of its type, so that a sample names only what its test reads.
    static qint64 inserer(DatabaseExecutor& db, const QString& table, QVariantMap valeurs);
};

} // namespace zelvan::test
