#pragma once

#include "core/database_executor.h"
#include "sync/sync_remote_change.h"

#include <QString>

namespace zelvan {

// How the changes of one entity type pulled from the principal device reach this device's
// business tables. Each subsystem writes the projection of its own aggregates and entities
// in its own folder, over its own primitives (the stock and lot primitives, the register's
// cash movement, the settings store), and its owner hands it to the synchronisation's owner;
// the engine dispatches each pulled change to the projection of its type and never writes a
// business table itself.
class ProjectionEntrante {
public:
    virtual ~ProjectionEntrante() = default;

    // The entity type it applies ("saleAggregate", "product"…), as the registry names it.
    virtual QString typeEntite() const = 0;

    // Applies one pulled change inside the caller's transaction, for this enterprise and
    // establishment (this device's ids), and never opens another: a refusal throws and rolls
    // the whole pull back. `appliquerStock` is false during a first snapshot, whose figures
    // already hold the stock: the rows are written, the stock does not move.
    virtual void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                          qint64 entrepriseId, qint64 etablissementId,
                                          bool appliquerStock) = 0;
};

} // namespace zelvan
