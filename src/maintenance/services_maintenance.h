#pragma once

#include <memory>

namespace zelvan {

class ArretBase;
struct FabriqueMiseAJour;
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
    // The update check and the Windows installation, built per use by the about page.
    const FabriqueMiseAJour& miseAJour() const { return *m_miseAJour; }

private:
    std::unique_ptr<ReinitialisationDonneesCommercialesService> m_reinitialisation;
    std::unique_ptr<FabriqueMiseAJour> m_miseAJour;
};

} // namespace zelvan
