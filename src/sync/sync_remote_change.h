#pragma once

#include "core/sync_operation.h"

#include <QString>
#include <QVariantMap>

namespace zelvan {

// One change pulled from the principal device, as the server sent it: an entity of the
// registry, or an aggregate whose `data` is its whole payload.
struct SyncRemoteChange {
    QString entityType;
    // The sync id, uuid or settings key of the entity, or the aggregate's sync id, exactly as
    // received.
    QString entityId;
    SyncOperation operation = SyncOperation::Update;
    qint64 serverVersion = 0;
    // A registry entity's delete carries none.
    QVariantMap data;
    // "establishment" or "enterprise"; the projections do not consult it.
    QString scope;
};

} // namespace zelvan
