#pragma once

#include "sync_server/persistent_synchronisation_remote_gateway.h"
#include "sync_server/sync_http_handler.h"

namespace zelvan {

// The persistent gateway seen through one request's scope: each operation goes into the
// server database's queue carrying that request's deadline and cancellation, so that a request
// whose sender left or whose time is spent never starts its transaction or rolls it back.
class ScopedPersistentGateway final : public SynchronisationRemoteGateway {
public:
    ScopedPersistentGateway(PersistentSynchronisationRemoteGateway& gateway, RequestScope scope)
        : m_gateway(gateway), m_scope(std::move(scope)) {}

    QFuture<SyncServerStatus> status(const SyncAuthContext& context) override;
    QFuture<SyncPushResult> push(const SyncPushBatch& batch) override;
    QFuture<SyncPullResult> pull(const SyncAuthContext& context, const std::optional<QString>& cursor,
                                 std::optional<int> limit) override;
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& context,
                                           const SyncBootstrapPage& page) override;

private:
    PersistentSynchronisationRemoteGateway& m_gateway;
    RequestScope m_scope;
};

// What the request handler is given to reach the server logic: a scoped view of `gateway`
// per request. The gateway must outlive every request the handler answers.
SyncGatewayForScope persistentGatewayForScope(PersistentSynchronisationRemoteGateway& gateway);

} // namespace zelvan
