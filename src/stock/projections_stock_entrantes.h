#pragma once

#include "sync/projection_entrante.h"

#include <nlohmann/json.hpp>

namespace zelvan {

class MouvementStockService;
class Horloge;

// Manual adjustments and losses made on another device: one product, and optionally one of
// its lots, moved by the signed delta through the stock and lot primitives, journalled, and
// a loss on a lot recorded as such.
class ProjectionAjustementEntrante : public ProjectionEntrante {
public:
    ProjectionAjustementEntrante(MouvementStockService& mouvements, Horloge& horloge);

    QString typeEntite() const override;
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;
    // A refused adjustment of this device is reversed: the product, and its lot, move back by
    // the delta, journalled as such.
    void garderServeurDansTransaction(DatabaseExecutor& transaction, const QString& entiteId,
                                      const QVariantMap& donneesLocales,
                                      const std::optional<SyncRemoteChange>& versionServeur,
                                      qint64 entrepriseId, qint64 etablissementId) override;

private:
    MouvementStockService& m_mouvements;
    Horloge& m_horloge;
};

// Stock transfers between two establishments of the enterprise. Only the side of the
// establishment being synchronised is written; a device that serves both establishments
// receives the transfer once per side, shares its transfer rows, and applies each side.
class ProjectionTransfertEntrante : public ProjectionEntrante {
public:
    ProjectionTransfertEntrante(MouvementStockService& mouvements, Horloge& horloge);

    QString typeEntite() const override;
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;

private:
    MouvementStockService& m_mouvements;
    Horloge& m_horloge;
};

} // namespace zelvan
