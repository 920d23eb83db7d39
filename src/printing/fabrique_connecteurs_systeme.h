#pragma once

#include "printing/i_printer_connector.h"

namespace zelvan {

// The connectors of this machine: TCP, Bluetooth and the operating system's USB queues.
class FabriqueConnecteursSysteme : public FabriqueConnecteursImprimante {
public:
    std::unique_ptr<IPrinterConnector> creer(TypeConnexionImprimante type) override;
};

} // namespace zelvan
