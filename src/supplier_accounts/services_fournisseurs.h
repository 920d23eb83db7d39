#pragma once

#include <memory>

namespace zelvan {

class DetteFournisseurService;
class ReglementFournisseurService;
class ServicesCaisse;
struct ServicesSocle;

// The supplier accounts' services: the debts owed to suppliers and the settlement vouchers
// that pay them, drawing on the register of `ServicesCaisse` in cash.
class ServicesFournisseurs {
public:
    ServicesFournisseurs(ServicesSocle& socle, ServicesCaisse& caisse);
    ~ServicesFournisseurs();
    ServicesFournisseurs(const ServicesFournisseurs&) = delete;
    ServicesFournisseurs& operator=(const ServicesFournisseurs&) = delete;

    DetteFournisseurService& dettes() { return *m_dettes; }
    ReglementFournisseurService& reglements() { return *m_reglements; }

private:
    std::unique_ptr<DetteFournisseurService> m_dettes;
    std::unique_ptr<ReglementFournisseurService> m_reglements;
};

} // namespace zelvan
