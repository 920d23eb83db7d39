/*
 * Builds the stock services in dependency order from the shared base services and owns them for
 * the application's life span of this object. The movement service comes first because the
 * adjustments, the losses and both sync projections take a reference to it; the lots in turn take
 * the adjustments.
 */
#include "stock/services_stock.h"

#include "core/services_socle.h"
#include "stock/lot_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/perte_stock_service.h"
#include "stock/projections_stock_entrantes.h"
#include "stock/stock_adjustment_service.h"

namespace zelvan {

// Initialisation follows the member order of the class, so moving m_mouvements or m_ajustements
// down there would dereference a null pointer here.
ServicesStock::ServicesStock(ServicesSocle& s)
    : m_mouvements(
          std::make_unique<MouvementStockService>(s.database, s.contexte, s.autorisations, s.horloge)),
      m_ajustements(std::make_unique<StockAdjustmentService>(s.database, s.contexte, s.autorisations, s.audit,
                                                             s.outbox, *m_mouvements, s.horloge)),
      m_lots(std::make_unique<LotService>(s.database, s.contexte, s.autorisations, *m_ajustements, s.outbox,
                                          s.audit, s.horloge)),
      m_pertes(std::make_unique<PerteStockService>(s.database, s.contexte, s.autorisations, s.utilisateur,
                                                   *m_mouvements, s.outbox, s.audit, s.horloge)),
      m_projectionLots(s.horloge),
      m_projectionAjustements(std::make_unique<ProjectionAjustementEntrante>(*m_mouvements, s.horloge)),
      m_projectionTransferts(std::make_unique<ProjectionTransfertEntrante>(*m_mouvements, s.horloge)) {}

// Defaulted here, where the types held by unique_ptr are complete.
ServicesStock::~ServicesStock() = default;

// The pointers stay owned by this object and must not outlive it.
QList<ProjectionEntrante*> ServicesStock::projectionsSync() {
    return {m_projectionAjustements.get(), m_projectionTransferts.get()};
}

} // namespace zelvan
