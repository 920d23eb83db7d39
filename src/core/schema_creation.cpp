#include "core/schema_creation.h"

namespace zelvan {

void SchemaCreation::createDB(DatabaseExecutor& db, int /*version*/) {
    creerTableParametres(db);
}

void SchemaCreation::recreerSocleInitial(DatabaseExecutor& /*db*/) {}

void SchemaCreation::creerTableParametres(DatabaseExecutor& db) {
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS parametres ("
                              "cle TEXT PRIMARY KEY, "
                              "valeur TEXT NOT NULL, "
                              "dateModification TEXT NOT NULL)"));
}

} // namespace zelvan
