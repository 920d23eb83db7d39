#pragma once

#include "core/database_executor.h"
#include "core/sync_operation.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

class DatabaseExecutor;

// The rows that receive their sync id the first time they travel, when they have none yet.
enum class RangeeSyncId { Produit, Lot };

// How that first id is made. Most roads draw a random "<kind>-<uuid>". The sale and its
// cancellation derive "<kind>-legacy-<enterprise>-<establishment>-<id>" instead, so that two
// devices holding the same pre-synchronisation row name it alike.
enum class FormeSyncId { Aleatoire, Heritee };

// Where business services queue an event for synchronisation inside their own transaction;
// the synchronisation outbox implements it. Returns the event id, or nothing when the
// device does not synchronise.
class OutboxWriter {
public:
    virtual ~OutboxWriter() = default;
    virtual std::optional<QString> enqueue(const QVariant& entityId, const QString& entityType,
                                           qint64 entrepriseId, qint64 etablissementId, DatabaseExecutor& txn,
                                           SyncOperation operation, const QVariantMap& payload,
                                           std::optional<qint64> expectedServerVersion = std::nullopt) = 0;
    // The same for a payload already shaped as JSON (an aggregate), stored with its keys in
    // the order given.
    virtual std::optional<QString> enqueue(const QVariant& entityId, const QString& entityType,
                                           qint64 entrepriseId, qint64 etablissementId, DatabaseExecutor& txn,
                                           SyncOperation operation, const nlohmann::ordered_json& payload,
                                           std::optional<qint64> expectedServerVersion = std::nullopt) = 0;

    // Whether the events of this enterprise and establishment travel to other devices (a
    // synchronised mode, or an enabled cloud capture), read inside `txn`. An operation that
    // queues no event of its own asks it before writing, so that no device is left unaware.
    virtual bool contexteSynchronise(DatabaseExecutor& txn, qint64 entrepriseId, qint64 etablissementId) = 0;

    // A new sync id of the kind ("product", "batch", "stock-loss"...), drawn from the secure
    // random generator. Throws when the generator cannot deliver.
    virtual QString nouveauSyncId(const QString& genre) = 0;

    // The row's sync id: `lu` trimmed when it holds one, else a new one of the given form,
    // written on the row inside `txn` and returned. The row is found by its id within the
    // enterprise and establishment given. Written here, on the business side, rather than by
    // the outbox: the synchronisation writes no business table.
    QString syncIdAuPremierEnvoi(DatabaseExecutor& txn, RangeeSyncId rangee, qint64 id, const QVariant& lu,
                                 qint64 entrepriseId, qint64 etablissementId,
                                 FormeSyncId forme = FormeSyncId::Aleatoire);
};

} // namespace zelvan
