#pragma once

#include <QString>
#include <optional>

namespace zelvan {

// A printer found by discovery: its device name, its address (Bluetooth address, or the
// device URI of the USB printer's queue) and, for USB, the device's vendor and product ids.
struct ImprimanteDetectee {
    QString nom;
    std::optional<QString> adresse;
    std::optional<QString> vendorId;
    std::optional<QString> productId;

    bool operator==(const ImprimanteDetectee&) const = default;
};

} // namespace zelvan
