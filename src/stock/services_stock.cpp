#include "stock/services_stock.h"

#include "core/services_socle.h"
#include "stock/lot_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/perte_stock_service.h"
#include "stock/stock_adjustment_service.h"

namespace zelvan {

ServicesStock::ServicesStock(ServicesSocle& s)
    : m_mouvements(std::make_unique<MouvementStockService>(s.database, s.contexte, s.autorisations)),
      m_ajustements(std::make_unique<StockAdjustmentService>(
          s.database, s.contexte, s.autorisations, s.journalAudit, s.outboxSynchronisation, *m_mouvements)),
      m_lots(std::make_unique<LotService>(s.database, s.contexte, s.autorisations, *m_ajustements,
                                          s.outboxSynchronisation, s.journalAudit)),
      m_pertes(std::make_unique<PerteStockService>(s.database, s.contexte, s.contexteSecurite, *m_mouvements,
                                                   s.outboxSynchronisation, s.journalAudit)) {}

ServicesStock::~ServicesStock() = default;

} // namespace zelvan
