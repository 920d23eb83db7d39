#pragma once

#include <QList>
#include <memory>

namespace zelvan {

class ProjectionEntrante;
class ProjectionVenteEntrante;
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
    // The projections of the aggregates this subsystem owns, for the root to hand to the
    // synchronisation engine.
    QList<ProjectionEntrante*> projectionsSync();

private:
    std::unique_ptr<VenteService> m_ventes;
    std::unique_ptr<ProjectionVenteEntrante> m_projectionVentes;
};

} // namespace zelvan
