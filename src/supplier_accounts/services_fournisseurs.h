#pragma once

#include <memory>

namespace zelvan {

class DetteFournisseurService;
struct ServicesSocle;

// The supplier accounts' services: for now the debts owed to suppliers.
class ServicesFournisseurs {
public:
    explicit ServicesFournisseurs(ServicesSocle& socle);
    ~ServicesFournisseurs();
    ServicesFournisseurs(const ServicesFournisseurs&) = delete;
    ServicesFournisseurs& operator=(const ServicesFournisseurs&) = delete;

    DetteFournisseurService& dettes() { return *m_dettes; }

private:
    std::unique_ptr<DetteFournisseurService> m_dettes;
};

} // namespace zelvan
