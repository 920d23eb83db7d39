#pragma once

#include <QString>

namespace zelvan {

// How the lots of one cart line are chosen: by expiry date (the default) or by the cashier's hand.
enum class ModeSelectionLots { fefo, manuel };

// Text form "ModeSelectionLots.<name>", as logs and tests show it.
inline QString texteModeSelectionLots(ModeSelectionLots mode) {
    switch (mode) {
    case ModeSelectionLots::fefo:
        return QStringLiteral("ModeSelectionLots.fefo");
    case ModeSelectionLots::manuel:
        return QStringLiteral("ModeSelectionLots.manuel");
    }
    return QStringLiteral("ModeSelectionLots.fefo");
}

} // namespace zelvan
