#pragma once

#include "core/database_executor.h"

#include <QList>
#include <QString>

namespace zelvan {

// Steps of this program beyond the version-49 schema. They run at every opening, inside
// the opening's transaction: after the creation of a new file or the upgrade of an old one,
// and on a file already at version 49. Each step only adds what is missing, so a second
// run changes nothing and the version stays 49: an index or a seed that later work needs is
// added here, at the end of the list, without a new version.
class SchemaProjectSteps {
public:
    struct Etape {
        QString nom;
        // Reads only: whether the file lacks what the step adds. A file without the
        // step's tables has nothing to receive.
        bool (*aFaire)(DatabaseExecutor& db);
        void (*appliquer)(DatabaseExecutor& db);
    };

    // In the order they run.
    static const QList<Etape>& etapes();
    // Whether any step has something to add; reads only, so that a file with nothing to
    // add opens without a transaction.
    static bool restentAFaire(DatabaseExecutor& db);
    // Runs, in order, every step that has something to add, through `db` (the opening's
    // transaction).
    static void appliquer(DatabaseExecutor& db);
};

} // namespace zelvan
