#pragma once

#include "core/database_executor.h"

#include <QVariantMap>

namespace zelvan {

class MouvementStockService;

// The stock movement of an operation pulled from the principal device (a sale, a purchase),
// journalled by this device's movement service inside the caller's transaction, under the
// run's enterprise and establishment: any `entrepriseId` or `etablissementId` of the map is
// ignored. An invalid movement fails the caller's change. Returns the new movement's id.
qint64 _insertRemoteMovement(MouvementStockService& mouvements, DatabaseExecutor& transaction,
                             const QVariantMap& mouvement, qint64 entrepriseId, qint64 etablissementId);

} // namespace zelvan
