#pragma once

#include "printing/delais_impression.h"
#include "printing/i_printer_connector.h"

#include <memory>

namespace zelvan {

class DocumentVenteEscPosService;
class ImprimanteService;
class ServicesCore;
struct ServicesSocle;

// The printing subsystem as the rest of the program holds it: the print engine with the
// printer list and the failed-print queue, and the builder of the sales documents' streams.
class ServicesImpression {
public:
    // Over the shared base and the settings of `core`. `connecteurs` null: the connectors of
    // this machine.
    ServicesImpression(ServicesSocle& socle, ServicesCore& core,
                       std::unique_ptr<FabriqueConnecteursImprimante> connecteurs = nullptr,
                       DelaisImpression delais = {});
    ~ServicesImpression();
    ServicesImpression(const ServicesImpression&) = delete;
    ServicesImpression& operator=(const ServicesImpression&) = delete;

    ImprimanteService& imprimantes() { return *m_imprimantes; }
    DocumentVenteEscPosService& documentsVente() { return *m_documentsVente; }

private:
    std::unique_ptr<FabriqueConnecteursImprimante> m_connecteurs;
    std::unique_ptr<ImprimanteService> m_imprimantes;
    std::unique_ptr<DocumentVenteEscPosService> m_documentsVente;
};

} // namespace zelvan
