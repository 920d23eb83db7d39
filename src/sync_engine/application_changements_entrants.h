#pragma once

#include "sync/sync_remote_change.h"
#include "sync/sync_wire.h"

#include <QList>

namespace zelvan {

// Applies pulled changes to this device's business database through the projections of their
// types. The client run implements it; the first-server bootstrap hands it the snapshot's
// pages, so that both roads share one loop: slices of at most about 50 ms of the business
// database, each change under its own savepoint, a failing change kept as an open "inbound"
// conflict while the rest commits.
class ApplicationChangementsEntrants {
public:
    virtual ~ApplicationChangementsEntrants() = default;

    // Returns once the last slice of the page has committed. `appliquerStock` is false for a
    // first snapshot, whose figures already hold the stock.
    virtual void appliquerPage(const SyncAuthContext& contexte, const QList<SyncRemoteChange>& changements,
                               bool appliquerStock) = 0;
};

} // namespace zelvan
