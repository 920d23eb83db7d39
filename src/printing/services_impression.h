#pragma once

#include "printing/delais_impression.h"
#include "printing/i_printer_connector.h"

#include <memory>

namespace zelvan {

class ImprimanteService;
class PageTestImprimante;
class ServicesCore;
struct ServicesSocle;

// The printing subsystem as the rest of the program holds it: the print engine with the
// printer list and the failed-print queue, and the printers' test page.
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
    PageTestImprimante& pageTest() { return *m_pageTest; }

private:
    std::unique_ptr<FabriqueConnecteursImprimante> m_connecteurs;
    std::unique_ptr<ImprimanteService> m_imprimantes;
    std::unique_ptr<PageTestImprimante> m_pageTest;
};

} // namespace zelvan
