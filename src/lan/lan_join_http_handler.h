#pragma once

#include "lan/lan_context_catalog.h"
#include "lan/lan_pairing_records.h"
#include "lan/lan_sync_server.h"
#include "sync_server/sync_http_exchange.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zelvan {

class DatabaseWorker;
class LanSecurityService;

struct LanJoinHttpSetup {
    // Identity, pairing and credentials; its calls run on `securityWorker`, the server
    // database's worker.
    LanSecurityService* security = nullptr;
    DatabaseWorker* securityWorker = nullptr;
    // The catalogue of an authenticated device (LanContextCatalogService::load of the host); it
    // reads the shop's database, so it runs on that database's worker.
    std::function<LanContextCatalog(const QString& serverId, const LanAuthenticatedDevice& device)>
        catalogueLoader;
    DatabaseWorker* catalogueWorker = nullptr;
};

// Answers one request on the join routes: "/lan/join/identity" (GET), then, in POST,
// "/lan/join/claim", "/lan/join/status", "/lan/join/complete" and "/lan/join/contexts" (with
// the device's bearer credential). Every reply, refusals included, is the join envelope
// {"schema": "ZELVAN_LAN_JOIN_RESPONSE", "version": 1, ...}. Gives none, without answering,
// for a path outside "/lan/join/"; otherwise a future that ends once the reply is written
// and the device slot of a contexts request is given back.
std::optional<QFuture<void>> handleLanJoinHttpRequest(std::shared_ptr<SyncHttpExchange> exchange,
                                                      const LanJoinHttpSetup& setup);

// The listener's join seam over the routes above.
LanJoinHandler lanJoinHandler(LanJoinHttpSetup setup);

// The status a refusal of the join routes answers with, from its sentence.
int lanJoinStatusFor(const QString& message);

} // namespace zelvan
