#pragma once

#include <QList>
#include <memory>

namespace zelvan {

class ProjectionEntrante;
class ProjectionInventaireEntrante;

class ClotureInventaireService;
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
    // The review of a draft before its closing, and the closing.
    ClotureInventaireService& clotures() { return *m_clotures; }
    // The projections of the aggregates this subsystem owns, for the root to hand to the
    // synchronisation engine.
    QList<ProjectionEntrante*> projectionsSync();

private:
    std::unique_ptr<InventaireService> m_inventaires;
    std::unique_ptr<ClotureInventaireService> m_clotures;
    std::unique_ptr<ProjectionInventaireEntrante> m_projection;
};

} // namespace zelvan
