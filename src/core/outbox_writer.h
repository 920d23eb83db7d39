#pragma once

#include "core/database_executor.h"
#include "core/sync_operation.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace zelvan {

class DatabaseExecutor;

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
};

} // namespace zelvan
