#pragma once

#include <memory>

namespace zelvan {

class ServicesAchats;
class ServicesAssistant;
class ServicesCatalogue;
class ServicesClients;
class ServicesCore;
class ServicesFinance;
class ServicesFournisseurs;
class ServicesStock;
class ServicesVentes;
class SourcesStatistiquesDashboard;
struct ServicesSocle;

// The dashboard subsystem's services: the reads of the home page's figures, answered by the
// services of the subsystems it sums up.
class ServicesDashboard {
public:
    // The subsystems whose figures the home page shows.
    struct Sources {
        ServicesCore& core;
        ServicesCatalogue& catalogue;
        ServicesStock& stock;
        ServicesAchats& achats;
        ServicesVentes& ventes;
        ServicesClients& clients;
        ServicesFournisseurs& fournisseurs;
        ServicesFinance& finance;
        ServicesAssistant& assistant;
    };

    ServicesDashboard(ServicesSocle& socle, const Sources& sources);
    ~ServicesDashboard();
    ServicesDashboard(const ServicesDashboard&) = delete;
    ServicesDashboard& operator=(const ServicesDashboard&) = delete;

    SourcesStatistiquesDashboard& statistiques() { return *m_statistiques; }

private:
    std::unique_ptr<SourcesStatistiquesDashboard> m_statistiques;
};

} // namespace zelvan
