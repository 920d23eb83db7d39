#pragma once

#include <memory>

namespace zelvan {

class ArretBase;
class InvalidationSession;
class ReinitialisationDonneesCommercialesService;
struct ServicesSocle;

// The maintenance subsystem's services: for now the reset of commercial data, which asks
// for the signed-in user's password again and then forgets the sign-in it rested on.
class ServicesMaintenance {
public:
    ServicesMaintenance(ServicesSocle& socle, ArretBase& arret, InvalidationSession& invalidation);
    ~ServicesMaintenance();
    ServicesMaintenance(const ServicesMaintenance&) = delete;
    ServicesMaintenance& operator=(const ServicesMaintenance&) = delete;

    ReinitialisationDonneesCommercialesService& reinitialisation() { return *m_reinitialisation; }

private:
    std::unique_ptr<ReinitialisationDonneesCommercialesService> m_reinitialisation;
};

} // namespace zelvan
