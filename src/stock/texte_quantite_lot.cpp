/*
 * Words lot quantities through the shared decimal formatter, adding no rule.
 */
#include "stock/texte_quantite_lot.h"

#include "core/texte_decimal.h"

namespace zelvan {

QString texteQuantiteLot(double quantite) {
    return texteNombre(quantite);
}

} // namespace zelvan
