#pragma once

#include <memory>

namespace zelvan {

class InventaireService;
class ServicesCatalogue;
class ServicesStock;
struct ServicesSocle;

// The inventory subsystem's services: the physical inventories, from draft to validation.
// Built after the stock (its journal and lots) and the catalogue.
class ServicesInventaire {
public:
    ServicesInventaire(ServicesSocle& socle, ServicesStock& stock, ServicesCatalogue& catalogue);
    ~ServicesInventaire();
    ServicesInventaire(const ServicesInventaire&) = delete;
    ServicesInventaire& operator=(const ServicesInventaire&) = delete;

    InventaireService& inventaires() { return *m_inventaires; }

private:
    std::unique_ptr<InventaireService> m_inventaires;
};

} // namespace zelvan
