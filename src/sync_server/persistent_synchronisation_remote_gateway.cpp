/*
 * Turns status, push, pull and bootstrap into operations on the server database's queue and hands
 * back their futures. A call without a scope gets a default one and goes on to the overload that
 * takes a scope, which wraps the matching `…DansOperation` call in a lambda for `soumettre`. The
 * queue runs that lambda later on the worker, inside one store operation, so the logic reads and
 * writes the store there and not on the caller's thread.
 */
#include "sync_server/persistent_synchronisation_remote_gateway.h"

#include <QPromise>

namespace zelvan {

// `worker`, `store` and `grants` are held by reference, and the opening lambda also refers to
// `store`, so all three must outlive this gateway.
PersistentSynchronisationRemoteGateway::PersistentSynchronisationRemoteGateway(
    DatabaseWorker& worker, SqliteSynchronisationServerStore& store, SyncTokenGrants& grants, int limit)
    : m_logique(store, grants), m_file(worker, store, limit, [&store] { store.initialize(); }) {}

RequestScope PersistentSynchronisationRemoteGateway::defaultScope() {
    // The deadline is an instant fixed at the call, so time spent waiting in the queue counts:
    // after 15 s of waiting, 5 s of the 20 are left for the work.
    return RequestScope{TacheBase::Horloge::now() + defaultWorkLimit, {}};
}

// A refusal at the door travels like any other failure: through the future.
template <typename Operation>
auto PersistentSynchronisationRemoteGateway::soumettre(const RequestScope& scope, Operation operation) {
    using Resultat = std::invoke_result_t<Operation>;
    try {
        return m_file.submit(scope, std::move(operation));
    } catch (...) {
        // `submit` throws on the caller's thread when no slot is free. This return must also be a
        // QFuture<Resultat>, or `auto` could not be deduced, and `finish` is what ends the wait of
        // whoever holds the future.
        QPromise<Resultat> refus;
        refus.start();
        refus.setException(std::current_exception());
        refus.finish();
        return refus.future();
    }
}

// The default scope has no deadline, unlike `defaultScope()`. Once the database is open, a further
// call costs just an empty store operation.
QFuture<void> PersistentSynchronisationRemoteGateway::initialize(const RequestScope& scope) {
    // The queue opens the database before its first operation and again after a failed opening.
    return soumettre(scope, [] {});
}

void PersistentSynchronisationRemoteGateway::registerToken(const QString& token,
                                                           const QList<qint64>& etablissementIds,
                                                           qint64 entrepriseId,
                                                           const QMap<qint64, QString>& etablissementUuids,
                                                           qint64 etablissementId, bool hostCredential) {
    // Runs at once on the caller's thread, outside the queue, so it takes no slot and cannot be
    // refused with 429.
    m_logique.registerToken(token, etablissementIds, entrepriseId, etablissementUuids, etablissementId,
                            hostCredential);
}

QFuture<SyncServerStatus> PersistentSynchronisationRemoteGateway::status(const RequestScope& scope,
                                                                         const SyncAuthContext& context) {
    // The context is captured by copy, here and in the operations below, because the lambda runs
    // after this call has returned, when the caller's reference may be gone.
    return soumettre(scope, [this, context] { return m_logique.statusDansOperation(context); });
}

QFuture<SyncPushResult> PersistentSynchronisationRemoteGateway::push(const RequestScope& scope,
                                                                     const SyncPushBatch& batch) {
    return soumettre(scope, [this, batch] { return m_logique.pushDansOperation(batch); });
}

QFuture<SyncPullResult> PersistentSynchronisationRemoteGateway::pull(const RequestScope& scope,
                                                                     const SyncAuthContext& context,
                                                                     const std::optional<QString>& cursor,
                                                                     std::optional<int> limit) {
    return soumettre(scope, [this, context, cursor, limit] {
        return m_logique.pullDansOperation(context, cursor, limit);
    });
}

QFuture<SyncBootstrapResult>
PersistentSynchronisationRemoteGateway::bootstrap(const RequestScope& scope, const SyncAuthContext& context,
                                                  const SyncBootstrapPage& page) {
    return soumettre(scope,
                     [this, context, page] { return m_logique.bootstrapDansOperation(context, page); });
}

QFuture<SyncServerStatus> PersistentSynchronisationRemoteGateway::status(const SyncAuthContext& context) {
    return status(defaultScope(), context);
}

QFuture<SyncPushResult> PersistentSynchronisationRemoteGateway::push(const SyncPushBatch& batch) {
    return push(defaultScope(), batch);
}

QFuture<SyncPullResult> PersistentSynchronisationRemoteGateway::pull(const SyncAuthContext& context,
                                                                     const std::optional<QString>& cursor,
                                                                     std::optional<int> limit) {
    return pull(defaultScope(), context, cursor, limit);
}

QFuture<SyncBootstrapResult>
PersistentSynchronisationRemoteGateway::bootstrap(const SyncAuthContext& context,
                                                  const SyncBootstrapPage& page) {
    return bootstrap(defaultScope(), context, page);
}

} // namespace zelvan
