#pragma once

#include <QtGlobal>
#include <optional>

namespace zelvan {

// What the last successful scan changed in the cart, so that it can be undone: the product
// whose line it changed, and that line's quantity before (none: the scan created the line).
struct DernierAjoutVente {
    qint64 produitId = 0;
    std::optional<double> quantiteAvant;
};

} // namespace zelvan
