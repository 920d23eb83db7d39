#pragma once

#include "core/sync_operation.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zelvan {

// The server's current copy of one entity or aggregate of a context.
struct ServerEntity {
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    QString entityType;
    QString entityId;
    qint64 serverVersion = 1;
    bool deleted = false;
    QString payload; // JSON text

    bool operator==(const ServerEntity&) const = default;
};

// One row of the change log; `cursor` is given by the store when it is appended.
struct ServerChange {
    qint64 cursor = 0;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    QString entityType;
    QString entityId;
    QString operation; // "create", "update", "delete"
    qint64 serverVersion = 0;
    QString payload; // JSON text

    bool operator==(const ServerChange&) const = default;
};

// A change of the log as a pull reads it: the payload stays the stored UTF-8 text, which the
// reply carries as it is.
struct ServerPulledChange {
    qint64 cursor = 0;
    QString entityType;
    QString entityId;
    SyncOperation operation = SyncOperation::Update;
    qint64 serverVersion = 0;
    QByteArray payload;
};

// Which aggregate a processed record is about: its enterprise, type and sync id.
struct ServerAggregateKey {
    qint64 entrepriseId = 0;
    QString entityType;
    QString aggregateSyncId;
};

// What the server logic reads and writes, row by row: each accepted operation changes only
// the rows it touches, inside one `operation`, and a start reads only the metadata. The
// SQLite store serves the program over the server database; the memory one, with the same
// contract, serves the unit tests of the logic.
class SynchronisationServerStore {
public:
    virtual ~SynchronisationServerStore() = default;

    // Runs `travail` as one transaction: everything it wrote is kept when it returns, nothing
    // when it throws (the failure passes on). Operations do not nest.
    virtual void operation(const std::function<void()>& travail) = 0;

    virtual std::optional<ServerEntity> entity(qint64 entrepriseId, qint64 etablissementId,
                                               const QString& entityType, const QString& entityId) = 0;
    virtual void upsertEntity(const ServerEntity& entity) = 0;

    virtual bool eventProcessed(const QString& eventId) = 0;
    virtual void recordEvent(const QString& eventId, const QString& processedAtUtc) = 0;
    virtual bool aggregateProcessed(const ServerAggregateKey& key) = 0;
    virtual void recordAggregate(const ServerAggregateKey& key) = 0;
    virtual bool lineProcessed(const ServerAggregateKey& key, const QString& lineSyncId) = 0;
    virtual void recordLine(const ServerAggregateKey& key, const QString& lineSyncId) = 0;
    virtual bool allocationProcessed(const ServerAggregateKey& key, const QString& allocationSyncId) = 0;
    virtual void recordAllocation(const ServerAggregateKey& key, const QString& allocationSyncId) = 0;

    // Appends a change after the last cursor and gives its cursor; the last cursor moves with
    // it, inside the same operation.
    virtual qint64 appendChange(const ServerChange& change) = 0;
    // The server's last cursor, 0 before the first change.
    virtual qint64 lastCursor() = 0;
    // At most `limit` changes of the context after `cursor`, in cursor order.
    virtual QList<ServerChange> changesAfter(qint64 entrepriseId, qint64 etablissementId, qint64 cursor,
                                             int limit) = 0;
    // The same changes as a pull sends them.
    virtual QList<ServerPulledChange> pulledChangesAfter(qint64 entrepriseId, qint64 etablissementId,
                                                         qint64 cursor, int limit) = 0;
    // At most `limit` entities of the context after the position (type, id), ordered by type
    // then id; none for the first page.
    virtual QList<ServerEntity> snapshotPage(qint64 entrepriseId, qint64 etablissementId,
                                             const std::optional<std::pair<QString, QString>>& after,
                                             int limit) = 0;

    // The enterprises the server holds data for.
    virtual bool tenantKnown(qint64 entrepriseId) = 0;
    virtual void recordTenant(qint64 entrepriseId) = 0;
    virtual bool bootstrapPageAccepted(const QString& pageKey) = 0;
    virtual void recordBootstrapPage(const QString& pageKey, const QString& acceptedAtUtc) = 0;
    virtual std::optional<qint64> securityRevision(qint64 entrepriseId) = 0;
    virtual void setSecurityRevision(qint64 entrepriseId, qint64 revision) = 0;
};

} // namespace zelvan
