/*
 * Maps a loss type to its stored text and its French label, and stored text back to a type.
 */
#include "stock/type_perte_stock.h"

namespace zelvan {

QString valeurTypePerteStock(TypePerteStock type) {
    return type == TypePerteStock::peremption ? QStringLiteral("peremption") : QStringLiteral("destruction");
}

QString libelleTypePerteStock(TypePerteStock type) {
    return type == TypePerteStock::peremption ? QStringLiteral("Péremption") : QStringLiteral("Destruction");
}

// The comparison is case-sensitive: "Peremption" reads as destruction.
TypePerteStock typePerteStockDepuisValeur(const QString& valeur) {
    return valeur == QLatin1String("peremption") ? TypePerteStock::peremption : TypePerteStock::destruction;
}

} // namespace zelvan
