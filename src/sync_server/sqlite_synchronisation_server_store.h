#pragma once

#include "sync_server/lan_server_database_helper.h"
#include "sync_server/synchronisation_server_store.h"

namespace zelvan {

// The server's state in the tables of its own database, row by row. Every statement binds
// its values; table and column names are the constants of this file. Meant for one thread:
// the server database's worker.
class SqliteSynchronisationServerStore : public SynchronisationServerStore {
public:
    explicit SqliteSynchronisationServerStore(LanServerDatabaseHelper& helper);

    // Opens the server database (creating or upgrading it); nothing else is read.
    void initialize();

    void operation(const std::function<void()>& travail) override;

    std::optional<ServerEntity> entity(qint64 entrepriseId, qint64 etablissementId, const QString& entityType,
                                       const QString& entityId) override;
    void upsertEntity(const ServerEntity& entity) override;
    bool eventProcessed(const QString& eventId) override;
    void recordEvent(const QString& eventId, const QString& processedAtUtc) override;
    bool aggregateProcessed(const ServerAggregateKey& key) override;
    void recordAggregate(const ServerAggregateKey& key) override;
    bool lineProcessed(const ServerAggregateKey& key, const QString& lineSyncId) override;
    void recordLine(const ServerAggregateKey& key, const QString& lineSyncId) override;
    bool allocationProcessed(const ServerAggregateKey& key, const QString& allocationSyncId) override;
    void recordAllocation(const ServerAggregateKey& key, const QString& allocationSyncId) override;
    qint64 appendChange(const ServerChange& change) override;
    qint64 lastCursor() override;
    QList<ServerChange> changesAfter(qint64 entrepriseId, qint64 etablissementId, qint64 cursor,
                                     int limit) override;
    QList<ServerPulledChange> pulledChangesAfter(qint64 entrepriseId, qint64 etablissementId, qint64 cursor,
                                                 int limit) override;
    QList<ServerEntity> snapshotPage(qint64 entrepriseId, qint64 etablissementId,
                                     const std::optional<std::pair<QString, QString>>& after,
                                     int limit) override;
    bool tenantKnown(qint64 entrepriseId) override;
    void recordTenant(qint64 entrepriseId) override;
    bool bootstrapPageAccepted(const QString& pageKey) override;
    void recordBootstrapPage(const QString& pageKey, const QString& acceptedAtUtc) override;
    std::optional<qint64> securityRevision(qint64 entrepriseId) override;
    void setSecurityRevision(qint64 entrepriseId, qint64 revision) override;

private:
    // The open transaction of the current operation, else the connection.
    DatabaseExecutor& db();
    bool existe(const QString& sql, const QVariantList& arguments);
    std::optional<QString> metadonnee(const QString& cle);
    void ecrireMetadonnee(const QString& cle, const QString& valeur);

    LanServerDatabaseHelper& m_helper;
    std::shared_ptr<DatabaseConnection> m_connexion;
    DatabaseExecutor* m_transaction = nullptr;
    // The last cursor as this operation last read or moved it: an operation that appends a
    // hundred changes reads it once, not before each one. Forgotten when the operation ends.
    std::optional<qint64> m_dernierCurseur;
};

} // namespace zelvan
