/*
 * Asks the lot service to spread a quantity over a product's lots, then copies the result into the
 * records a sale line keeps, in the order received. A refusal thrown by the service passes
 * straight through to the caller.
 */
#include "stock/fefo_lot_selection_strategy.h"

#include "stock/lot_service.h"

namespace zelvan {

QList<LotConsomme> FefoLotSelectionStrategy::selectionnerLots(DatabaseExecutor& executor, qint64 produitId,
                                                              const QString& produitNom,
                                                              const QList<LotConsomme>& /*lotsSelectionnes*/,
                                                              double quantite) {
    QList<LotConsomme> lots;
    for (const AllocationLotFefo& allocation :
         m_lotService.preparerAllocationFefoDansTransaction(executor, produitId, produitNom, quantite)) {
        lots.append(LotConsomme{allocation.lot.id.value_or(0), allocation.quantite, allocation.lot.numeroLot,
                                allocation.lot.datePeremption});
    }
    return lots;
}

} // namespace zelvan
