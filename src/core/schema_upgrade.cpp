#include "core/schema_upgrade.h"

#include "core/zelvan_exception.h"

namespace zelvan {

void SchemaUpgrade::onUpgrade(DatabaseExecutor& /*db*/, int ancienneVersion, int /*nouvelleVersion*/) {
    // Refuse rather than stamp a file as current without upgrading its tables.
    throw StateError(QStringLiteral("La mise à niveau d’une base en version %1 n’est pas encore prise en charge.")
                         .arg(ancienneVersion));
}

} // namespace zelvan
