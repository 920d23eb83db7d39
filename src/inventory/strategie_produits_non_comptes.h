#pragma once

#include <QString>

namespace zelvan {

// What the validation does with the lines nobody counted.
enum class StrategieProduitsNonComptes {
    // Refused on the first of them.
    bloquer,
    // Counted at the stock frozen when the product was added: nothing moves.
    conserverStockTheorique,
    // Counted at 0.
    considererZero,
};

// The French label written into the closing observation and the audit entry.
QString libelle(StrategieProduitsNonComptes strategie);

} // namespace zelvan
