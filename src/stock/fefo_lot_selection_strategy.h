#pragma once

#include "stock/lot_selection_strategy.h"

namespace zelvan {

class LotService;

// First expired, first out: the allocation that the lot service prepares; the hand-picked
// list is not looked at.
class FefoLotSelectionStrategy : public LotSelectionStrategy {
public:
    explicit FefoLotSelectionStrategy(LotService& lotService) : m_lotService(lotService) {}

    QList<LotConsomme> selectionnerLots(DatabaseExecutor& executor, qint64 produitId,
                                        const QString& produitNom, const QList<LotConsomme>& lotsSelectionnes,
                                        double quantite) override;

private:
    LotService& m_lotService;
};

} // namespace zelvan
