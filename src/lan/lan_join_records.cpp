/*
 * Reads a status name back by comparing it with lanPairingStatusName for each listed status, so
 * both directions share one spelling.
 */
#include "lan/lan_join_records.h"

namespace zelvan {

std::optional<LanPairingStatus> lanPairingStatusFromName(const QString& nom) {
    for (LanPairingStatus statut :
         {LanPairingStatus::pending, LanPairingStatus::approved, LanPairingStatus::rejected,
          LanPairingStatus::expired, LanPairingStatus::consumed}) {
        if (lanPairingStatusName(statut) == nom)
            return statut;
    }
    return std::nullopt;
}

} // namespace zelvan
