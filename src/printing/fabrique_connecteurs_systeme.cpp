/*
 * Turns a connection kind into a fresh connector owned by the caller, one class for each kind that
 * has a printer behind it.
 */
#include "printing/fabrique_connecteurs_systeme.h"

#include "core/zelvan_exception.h"
#include "printing/bluetooth_printer_connector.h"
#include "printing/tcp_printer_connector.h"
#include "printing/usb_printer_connector.h"

namespace zelvan {

std::unique_ptr<IPrinterConnector> FabriqueConnecteursSysteme::creer(TypeConnexionImprimante type) {
    switch (type) {
    case TypeConnexionImprimante::bluetooth:
        return std::make_unique<BluetoothPrinterConnector>();
    case TypeConnexionImprimante::usb:
        return std::make_unique<UsbPrinterConnector>();
    case TypeConnexionImprimante::reseau:
        return std::make_unique<TcpPrinterConnector>();
    case TypeConnexionImprimante::aucune:
        break;
    }
    // Reached for `aucune` and for a value outside the enumeration, so the caller never receives a
    // null pointer.
    throw ArgumentError(QStringLiteral("Type de connexion absent."));
}

} // namespace zelvan
