#pragma once

#include "sync/sync_wire.h"

#include <QFuture>
#include <optional>

namespace zelvan {

// The remote side of synchronisation as the client engine sees it: the principal device over
// HTTPS, the id-mapping gateway in front of it, or the server logic itself in memory or with
// its stored state. Every operation completes later; a failure is carried by the future
// (a SyncFailure, or a FormatError of a reader).
class SynchronisationRemoteGateway {
public:
    virtual ~SynchronisationRemoteGateway() = default;

    virtual QFuture<SyncServerStatus> status(const SyncAuthContext& context) = 0;
    virtual QFuture<SyncPushResult> push(const SyncPushBatch& batch) = 0;
    // `cursor` none asks for the snapshot; `limit` none is the unpaged pull.
    virtual QFuture<SyncPullResult> pull(const SyncAuthContext& context, const std::optional<QString>& cursor,
                                         std::optional<int> limit) = 0;
    virtual QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& context,
                                                   const SyncBootstrapPage& page) = 0;
};

} // namespace zelvan
