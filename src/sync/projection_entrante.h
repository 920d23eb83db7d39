#pragma once

#include "core/database_executor.h"
#include "sync/sync_remote_change.h"

#include <QString>
#include <QVariantMap>

#include <optional>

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
    // establishment (this device's ids), and never opens another: a refusal throws, and the
    // engine, which runs each change under its own savepoint, rolls that change back alone. `appliquerStock`
    // is false during a first snapshot, whose figures already hold the stock: the rows are written, the stock
    // does not move.
    virtual void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                          qint64 entrepriseId, qint64 etablissementId,
                                          bool appliquerStock) = 0;

    // "Garder serveur" on a change of this type that this device sent and the principal
    // device refused or contested: undoes the local operation inside the caller's transaction
    // and then takes the server's version when there is one. `donneesLocales` is the payload
    // this device had sent. An entity's server row simply replaces the local one, which is
    // this default; an aggregate's owner overrides it with its own cancellation path (stock,
    // lots, cash, receivable), since a sale or a payment cannot be overwritten in place.
    virtual void garderServeurDansTransaction(DatabaseExecutor& transaction, const QString& entiteId,
                                              const QVariantMap& donneesLocales,
                                              const std::optional<SyncRemoteChange>& versionServeur,
                                              qint64 entrepriseId, qint64 etablissementId) {
        (void)entiteId;
        (void)donneesLocales;
        if (versionServeur) {
            appliquerDansTransaction(transaction, *versionServeur, entrepriseId, etablissementId, true);
        }
    }
};

} // namespace zelvan
