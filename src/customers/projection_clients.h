#pragma once

#include "sync/projection_entrante.h"

namespace zelvan {

// The customers pulled from the principal device: one row of `clients` per customer, found
// by its sync id in this establishment; the local id never comes from the server.
class ProjectionClients : public ProjectionEntrante {
public:
    QString typeEntite() const override { return QStringLiteral("client"); }
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;
};

} // namespace zelvan
