#pragma once

#include "stock/projection_lots.h"

#include <QList>
#include <memory>

namespace zelvan {

class ProjectionAjustementEntrante;
class ProjectionEntrante;
class ProjectionTransfertEntrante;

class LotService;
class MouvementStockService;
class PerteStockService;
class StockAdjustmentService;
struct ServicesSocle;

// The stock subsystem's services: the stock journal, the adjustments, the lots and the losses.
class ServicesStock {
public:
    explicit ServicesStock(ServicesSocle& socle);
    ~ServicesStock();
    ServicesStock(const ServicesStock&) = delete;
    ServicesStock& operator=(const ServicesStock&) = delete;

    MouvementStockService& mouvements() { return *m_mouvements; }
    StockAdjustmentService& ajustements() { return *m_ajustements; }
    LotService& lots() { return *m_lots; }
    PerteStockService& pertes() { return *m_pertes; }
    // How the lots pulled from the principal device reach this device.
    QList<ProjectionEntrante*> projectionsEntrantes() { return {&m_projectionLots}; }
    // The projections of the aggregates this subsystem owns, for the root to hand to the
    // synchronisation engine.
    QList<ProjectionEntrante*> projectionsSync();

private:
    std::unique_ptr<MouvementStockService> m_mouvements;
    std::unique_ptr<StockAdjustmentService> m_ajustements;
    std::unique_ptr<LotService> m_lots;
    std::unique_ptr<PerteStockService> m_pertes;
    ProjectionLots m_projectionLots;
    std::unique_ptr<ProjectionAjustementEntrante> m_projectionAjustements;
    std::unique_ptr<ProjectionTransfertEntrante> m_projectionTransferts;
};

} // namespace zelvan
