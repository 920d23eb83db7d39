#pragma once

#include "sync/synchronisation_remote_gateway.h"
#include "sync_server/server_operation_queue.h"
#include "sync_server/sync_http_exchange.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>

namespace zelvan {

// Says whether a device credential may act for a device in an enterprise and establishment:
// the future completes when it may and fails otherwise (a revoked or unknown credential). The
// security service of pairing plugs its authentication in here; it also registers the
// credential's grant with the server logic.
class LanDeviceAuthenticator {
public:
    virtual ~LanDeviceAuthenticator() = default;
    virtual QFuture<void> authorise(const QString& credential, const QString& deviceId, qint64 entrepriseId,
                                    qint64 etablissementId) = 0;
};

// The server logic for one request: the gateway whose operations carry that request's scope
// (deadline and cancellation). A gateway without per-request state may ignore the scope.
using SyncGatewayForScope = std::function<std::shared_ptr<SynchronisationRemoteGateway>(const RequestScope&)>;

struct SyncHttpHandlerSetup {
    SyncGatewayForScope gateway;
    LanDeviceAuthenticator* authenticator = nullptr;
    // The principal device's own context, for a request that names none.
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    // Written into every reply envelope.
    QString serverId;
};

// Answers one request on "/sync/status", "/sync/push", "/sync/pull" or "/sync/bootstrap":
// route and method, the bearer credential, the device headers, the device's authorisation
// and slot, the body, the validator, the route on the server logic, the reply envelope. Every
// refusal becomes a reply; the future ends once the reply is written, the request's work has
// drained and the device slot is given back.
QFuture<void> handleSyncHttpRequest(std::shared_ptr<SyncHttpExchange> exchange,
                                    const SyncHttpHandlerSetup& setup);

} // namespace zelvan
