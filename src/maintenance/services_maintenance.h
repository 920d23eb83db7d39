#pragma once

#include <memory>

namespace zelvan {

class ReinitialisationDonneesCommercialesService;
class ServicesSecurite;
struct ServicesSocle;

// The maintenance subsystem's services: for now the reset of commercial data, which asks
// for the signed-in user's password again.
class ServicesMaintenance {
public:
    ServicesMaintenance(ServicesSocle& socle, ServicesSecurite& securite);
    ~ServicesMaintenance();
    ServicesMaintenance(const ServicesMaintenance&) = delete;
    ServicesMaintenance& operator=(const ServicesMaintenance&) = delete;

    ReinitialisationDonneesCommercialesService& reinitialisation() { return *m_reinitialisation; }

private:
    std::unique_ptr<ReinitialisationDonneesCommercialesService> m_reinitialisation;
};

} // namespace zelvan
