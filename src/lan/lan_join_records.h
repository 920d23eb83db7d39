#pragma once

// The joining side's view of the join records: the join code, the pairing statuses and the
// device credential are the principal device's own records.
#include "lan/lan_join_contract.h"
#include "lan/lan_pairing_records.h"

#include <QString>
#include <optional>

namespace zelvan {

// The names of the wire; none for any other text.
std::optional<LanPairingStatus> lanPairingStatusFromName(const QString& nom);

} // namespace zelvan
