#pragma once

#include <QString>
#include <optional>

namespace zelvan {

// The vendor and product ids of a USB printer, as hexadecimal text ("04b8", "0e15").
struct IdentifiantsUsb {
    QString vendorId;
    QString productId;

    bool operator==(const IdentifiantsUsb&) const = default;
};

// Linux: finds, among the USB devices of sysfs with a printer-class interface (class 07),
// the one a spooler queue's device URI names ("usb://Make/Model?serial=…"): by its serial
// number when the URI gives one, else by its manufacturer and product names.
class PeripheriquesUsbSysfs {
public:
    static QString racineParDefaut() { return QStringLiteral("/sys/bus/usb/devices"); }

    static std::optional<IdentifiantsUsb> identifiantsPour(const QString& uriPeripherique,
                                                           const QString& racine = racineParDefaut());
};

} // namespace zelvan
