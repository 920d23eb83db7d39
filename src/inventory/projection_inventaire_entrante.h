#pragma once

#include "sync/projection_entrante.h"

#include <nlohmann/json.hpp>

namespace zelvan {

class MouvementStockService;
class Horloge;

// Physical inventories closed on another device. A large one comes as several pages of one
// aggregate: the first page that arrives creates the inventory, each page adds its lines
// (known by their `lineSyncId`, so that a page pulled again adds none). Each counted product
// and lot is set to its count through the stock and lot primitives, this device's pending
// aggregates on top, and each difference is journalled.
class ProjectionInventaireEntrante : public ProjectionEntrante {
public:
    ProjectionInventaireEntrante(MouvementStockService& mouvements, Horloge& horloge);

    QString typeEntite() const override;
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;
    // A refused inventory of this device: its counts are undone, each product and lot going
    // back to the figure it had before the count (pending aggregates of this device on top),
    // and the inventory no longer counts as validated.
    void garderServeurDansTransaction(DatabaseExecutor& transaction, const QString& entiteId,
                                      const QVariantMap& donneesLocales,
                                      const std::optional<SyncRemoteChange>& versionServeur,
                                      qint64 entrepriseId, qint64 etablissementId) override;

private:
    MouvementStockService& m_mouvements;
    Horloge& m_horloge;
};

} // namespace zelvan
