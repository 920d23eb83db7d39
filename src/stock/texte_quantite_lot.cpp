#include "stock/texte_quantite_lot.h"

#include <cmath>

namespace zelvan {

QString texteQuantiteLot(double quantite) {
    if (std::isfinite(quantite) && quantite == std::round(quantite)) {
        return QString::number(static_cast<qint64>(std::round(quantite)));
    }
    return QString::number(quantite, 'f', 2);
}

} // namespace zelvan
