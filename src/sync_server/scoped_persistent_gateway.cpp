/*
 * Adapts the persistent gateway to the plain gateway interface by adding one stored request scope
 * to each call. The scope's deadline is an instant, not a duration, so several operations made
 * through the same object share the time that is left.
 */
#include "sync_server/scoped_persistent_gateway.h"

namespace zelvan {

QFuture<SyncServerStatus> ScopedPersistentGateway::status(const SyncAuthContext& context) {
    return m_gateway.status(m_scope, context);
}

QFuture<SyncPushResult> ScopedPersistentGateway::push(const SyncPushBatch& batch) {
    return m_gateway.push(m_scope, batch);
}

QFuture<SyncPullResult> ScopedPersistentGateway::pull(const SyncAuthContext& context,
                                                      const std::optional<QString>& cursor,
                                                      std::optional<int> limit) {
    return m_gateway.pull(m_scope, context, cursor, limit);
}

QFuture<SyncBootstrapResult> ScopedPersistentGateway::bootstrap(const SyncAuthContext& context,
                                                                const SyncBootstrapPage& page) {
    return m_gateway.bootstrap(m_scope, context, page);
}

SyncGatewayForScope persistentGatewayForScope(PersistentSynchronisationRemoteGateway& gateway) {
    // The handler's function keeps a reference to the gateway, while each object it makes owns a
    // copy of its request's scope.
    return [&gateway](const RequestScope& scope) -> std::shared_ptr<SynchronisationRemoteGateway> {
        return std::make_shared<ScopedPersistentGateway>(gateway, scope);
    };
}

} // namespace zelvan
