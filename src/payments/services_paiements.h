/*
 * Owns the one electronic payment service and lends it by reference.
 */
#pragma once

#include <memory>

namespace zelvan {

class PaiementElectroniqueService;
struct ServicesSocle;

// The owner of the electronic payments' services.
class ServicesPaiements {
public:
    explicit ServicesPaiements(ServicesSocle& socle);
    // Defaulted in the .cpp, because here the service is only forward declared and unique_ptr
    // could not delete it.
    ~ServicesPaiements();
    ServicesPaiements(const ServicesPaiements&) = delete;
    ServicesPaiements& operator=(const ServicesPaiements&) = delete;

    PaiementElectroniqueService& paiements() { return *m_paiements; }

private:
    std::unique_ptr<PaiementElectroniqueService> m_paiements;
};

} // namespace zelvan
