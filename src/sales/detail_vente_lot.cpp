/*
 * Builds a sale line's consumed lot from a row given as a name-to-value map; a missing line id
 * becomes 0, which then matches no stored line.
 */
#include "sales/detail_vente_lot.h"

#include "core/valeur_ligne.h"

namespace zelvan {

DetailVenteLot DetailVenteLot::fromMap(const QVariantMap& ligne) {
    DetailVenteLot l;
    l.venteDetailId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("venteDetailId")).value_or(0);
    l.quantite = ValeurLigne::decimal(ligne, QStringLiteral("quantite"));
    l.numeroLot = ValeurLigne::texte(ligne, QStringLiteral("numeroLot"));
    l.datePeremption = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("datePeremption"));
    return l;
}

} // namespace zelvan
