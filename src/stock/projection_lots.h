#pragma once

#include "sync/projection_entrante.h"

namespace zelvan {

class Horloge;

// The lots pulled from the principal device: their own fields (number, dates, price), on the
// product found by its sync id. A lot's quantity and its status follow the operations that
// move it through the lot primitive, never the lot's row, except in a first snapshot, where
// the server's quantity is all there is to go by.
class ProjectionLots : public ProjectionEntrante {
public:
    explicit ProjectionLots(const Horloge& horloge) : m_horloge(horloge) {}
    QString typeEntite() const override { return QStringLiteral("batch"); }
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;

private:
    void fixerQuantiteInitiale(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                               qint64 entrepriseId, qint64 etablissementId, bool appliquerStock);

    const Horloge& m_horloge;
};

} // namespace zelvan
