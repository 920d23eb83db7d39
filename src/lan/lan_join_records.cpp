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

QString lanPairingStatusName(LanPairingStatus statut) {
    switch (statut) {
    case LanPairingStatus::pending:
        return QStringLiteral("pending");
    case LanPairingStatus::approved:
        return QStringLiteral("approved");
    case LanPairingStatus::rejected:
        return QStringLiteral("rejected");
    case LanPairingStatus::expired:
        return QStringLiteral("expired");
    case LanPairingStatus::consumed:
        return QStringLiteral("consumed");
    }
    return {};
}

} // namespace zelvan
