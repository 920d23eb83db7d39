#pragma once

#include "sync/projection_entrante.h"

namespace zelvan {

// The suppliers pulled from the principal device, found by their sync id in this
// establishment.
class ProjectionFournisseurs : public ProjectionEntrante {
public:
    QString typeEntite() const override { return QStringLiteral("supplier"); }
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;
};

} // namespace zelvan
