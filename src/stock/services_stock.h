#pragma once

#include <memory>

namespace zelvan {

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

private:
    std::unique_ptr<MouvementStockService> m_mouvements;
    std::unique_ptr<StockAdjustmentService> m_ajustements;
    std::unique_ptr<LotService> m_lots;
    std::unique_ptr<PerteStockService> m_pertes;
};

} // namespace zelvan
