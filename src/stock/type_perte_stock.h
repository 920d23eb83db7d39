#pragma once

#include <QString>

namespace zelvan {

// Why units leave a lot without being sold. The stored text is what `pertes_stock.type`
// and the aggregate's `lossType` hold.
enum class TypePerteStock { peremption, destruction };

QString valeurTypePerteStock(TypePerteStock type);
// The label at the head of the audit description ("Péremption", "Destruction").
QString libelleTypePerteStock(TypePerteStock type);
// The type whose stored text is exactly `valeur`; any other text, the empty one included,
// reads as `destruction`.
TypePerteStock typePerteStockDepuisValeur(const QString& valeur);

} // namespace zelvan
