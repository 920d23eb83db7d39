/*
 * Tells whether a review holds at least one blocking anomaly; warnings alone give false.
 */
#include "inventory/cloture_inventaire.h"

#include <algorithm>

namespace zelvan {

bool ClotureInventaire::contientErreursBloquantes() const {
    return std::any_of(anomalies.cbegin(), anomalies.cend(),
                       [](const AnomalieClotureInventaire& a) { return a.estBloquante(); });
}

} // namespace zelvan
