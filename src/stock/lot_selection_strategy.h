#pragma once

#include "core/database_executor.h"
#include "stock/lot_consomme.h"

#include <QList>
#include <QString>

namespace zelvan {

// Turns the quantity of one cart line into lot allocations, checked against the lots as
// they are now. Runs on the caller's executor (the sale's transaction as a rule) and
// refuses with a LotException.
class LotSelectionStrategy {
public:
    virtual ~LotSelectionStrategy() = default;
    virtual QList<LotConsomme> selectionnerLots(DatabaseExecutor& executor, qint64 produitId,
                                                const QString& produitNom,
                                                const QList<LotConsomme>& lotsSelectionnes,
                                                double quantite) = 0;
};

} // namespace zelvan
