/*
 * Turns a strategy into its fixed French text through a switch that has no default.
 */
#include "inventory/strategie_produits_non_comptes.h"

namespace zelvan {

QString libelle(StrategieProduitsNonComptes strategie) {
    switch (strategie) {
    case StrategieProduitsNonComptes::bloquer:
        return QStringLiteral("Bloquer la validation");
    case StrategieProduitsNonComptes::conserverStockTheorique:
        return QStringLiteral("Conserver le stock théorique");
    case StrategieProduitsNonComptes::considererZero:
        return QStringLiteral("Considérer les produits comme nuls");
    }
    // Reached by a value outside the enumerators, which yields a null string.
    return QString();
}

} // namespace zelvan
