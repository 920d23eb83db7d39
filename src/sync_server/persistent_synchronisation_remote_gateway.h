#pragma once

#include "sync_server/memory_synchronisation_remote_gateway.h"
#include "sync_server/server_operation_queue.h"
#include "sync_server/sqlite_synchronisation_server_store.h"

#include <chrono>

namespace zelvan {

// The server logic over its database: every operation is a task of the server database's own
// worker, one after another through the 32-slot queue, and each one a single transaction
// committed before its answer. A task whose request is out of time or abandoned does not start,
// and one that runs past its deadline is rolled back instead of committed; its future then
// carries TacheAbandonneeException (Expiree answers 408, Annulee nobody waits for). The 33rd
// operation is refused before it queues: its future carries LanHttpFailure 429.
class PersistentSynchronisationRemoteGateway : public SynchronisationRemoteGateway {
public:
    // The time an operation may take when its caller gives no scope of its own.
    static constexpr std::chrono::seconds defaultWorkLimit{20};

    PersistentSynchronisationRemoteGateway(DatabaseWorker& worker, SqliteSynchronisationServerStore& store,
                                           SyncTokenGrants& grants,
                                           int limit = ServerOperationQueue::defaultLimit);

    // Opens the server database on its worker (reading only its metadata). A failure is not
    // kept: the next call, or the next operation, tries again.
    QFuture<void> initialize(const RequestScope& scope = {});

    void registerToken(const QString& token, const QList<qint64>& etablissementIds, qint64 entrepriseId,
                       const QMap<qint64, QString>& etablissementUuids, qint64 etablissementId,
                       bool hostCredential = false);

    QFuture<SyncServerStatus> status(const RequestScope& scope, const SyncAuthContext& context);
    QFuture<SyncPushResult> push(const RequestScope& scope, const SyncPushBatch& batch);
    QFuture<SyncPullResult> pull(const RequestScope& scope, const SyncAuthContext& context,
                                 const std::optional<QString>& cursor, std::optional<int> limit);
    QFuture<SyncBootstrapResult> bootstrap(const RequestScope& scope, const SyncAuthContext& context,
                                           const SyncBootstrapPage& page);

    // The same, each within `defaultWorkLimit` from now.
    QFuture<SyncServerStatus> status(const SyncAuthContext& context) override;
    QFuture<SyncPushResult> push(const SyncPushBatch& batch) override;
    QFuture<SyncPullResult> pull(const SyncAuthContext& context, const std::optional<QString>& cursor,
                                 std::optional<int> limit) override;
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& context,
                                           const SyncBootstrapPage& page) override;

    // Operations accepted and not yet ended.
    int pending() const { return m_file.pending(); }

    static RequestScope defaultScope();

private:
    template <typename Operation> auto soumettre(const RequestScope& scope, Operation operation);

    MemorySynchronisationRemoteGateway m_logique;
    ServerOperationQueue m_file;
};

} // namespace zelvan
