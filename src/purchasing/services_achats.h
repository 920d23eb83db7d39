#pragma once

#include "purchasing/projection_fournisseurs.h"

#include <QList>
#include <memory>

namespace zelvan {

class AchatService;
class ProjectionAchatEntrante;
class ProjectionEntrante;
class FournisseurService;
class ServicesCaisse;
class ServicesFournisseurs;
class ServicesStock;
struct ServicesSocle;

// The purchasing subsystem's services: the supplier directory and the purchases.
class ServicesAchats {
public:
    // `comptesFournisseurs`: the debts a purchase on credit opens.
    ServicesAchats(ServicesSocle& socle, ServicesStock& stock, ServicesCaisse& caisse,
                   ServicesFournisseurs& comptesFournisseurs);
    ~ServicesAchats();
    ServicesAchats(const ServicesAchats&) = delete;
    ServicesAchats& operator=(const ServicesAchats&) = delete;

    AchatService& achats() { return *m_achats; }
    FournisseurService& fournisseurs() { return *m_fournisseurs; }
    // How the suppliers pulled from the principal device reach this device.
    QList<ProjectionEntrante*> projectionsEntrantes() { return {&m_projectionFournisseurs}; }
    // The projections of the aggregates this subsystem owns, for the root to hand to the
    // synchronisation engine.
    QList<ProjectionEntrante*> projectionsSync();

private:
    std::unique_ptr<FournisseurService> m_fournisseurs;
    std::unique_ptr<AchatService> m_achats;
    ProjectionFournisseurs m_projectionFournisseurs;
    std::unique_ptr<ProjectionAchatEntrante> m_projectionAchats;
};

} // namespace zelvan
