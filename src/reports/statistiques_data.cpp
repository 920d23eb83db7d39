/*
 * Prices the units that lift a stock above its threshold: 5 against 2 takes 4.
 */
#include "reports/statistiques_data.h"

#include <algorithm>

namespace zelvan {

double StatistiqueProduit::montantReapprovisionnement(int seuil) const {
    // A stock of 8 against 5 gives -2, held at 0, so a surplus costs nothing.
    const qint64 manque = std::clamp<qint64>(static_cast<qint64>(seuil) - stock + 1, 0, 999'999);
    return static_cast<double>(manque) * prixAchat;
}

} // namespace zelvan
