#pragma once

#include <memory>

namespace zelvan {

class ServicesCaisse;
class ServicesClients;
class ServicesStock;
class VenteService;
struct ServicesSocle;

// The sales subsystem's services: the recording, reading and cancelling of sales, over the
// lots and the stock journal, the register and the receivables.
class ServicesVentes {
public:
    ServicesVentes(ServicesSocle& socle, ServicesStock& stock, ServicesCaisse& caisse,
                   ServicesClients& clients);
    ~ServicesVentes();
    ServicesVentes(const ServicesVentes&) = delete;
    ServicesVentes& operator=(const ServicesVentes&) = delete;

    VenteService& ventes() { return *m_ventes; }

private:
    std::unique_ptr<VenteService> m_ventes;
};

} // namespace zelvan
