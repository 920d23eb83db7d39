#pragma once

#include "stock/lot_selection_strategy.h"

#include <optional>
#include <utility>

namespace zelvan {

class EnterpriseContextService;
class Horloge;

// The cashier's own choice of lots, checked again against the stored lots: nothing is
// written.
class ManualLotSelectionStrategy : public LotSelectionStrategy {
public:
    // `horloge` gives the present time of the status check.
    ManualLotSelectionStrategy(EnterpriseContextService& contextService, const Horloge& horloge);
    // Within a pair the caller has already resolved in its transaction (a sale resolves it
    // once for all its lines).
    ManualLotSelectionStrategy(EnterpriseContextService& contextService, std::pair<qint64, qint64> contexte,
                               const Horloge& horloge);

    // The refusal of a picked quantity that is not a whole number of half units.
    static QString messageQuantiteHorsDemiUnite();

    QList<LotConsomme> selectionnerLots(DatabaseExecutor& executor, qint64 produitId,
                                        const QString& produitNom, const QList<LotConsomme>& lotsSelectionnes,
                                        double quantite) override;

private:
    EnterpriseContextService& m_contextService;
    std::optional<std::pair<qint64, qint64>> m_contexte;
    const Horloge& m_horloge;
};

} // namespace zelvan
