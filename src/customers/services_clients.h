#pragma once

#include "customers/projection_clients.h"

#include <QList>
#include <memory>

namespace zelvan {

class ClientService;
class CreanceClientService;
class DocumentClientService;
class ProjectionEntrante;
class ProjectionCreanceEntrante;
class ServicesCaisse;
struct ServicesSocle;

// The customers subsystem's services: the customer directory, the receivables and the
// customer documents.
class ServicesClients {
public:
    // The receivables' payments take cash through the register.
    ServicesClients(ServicesSocle& socle, ServicesCaisse& caisse);
    ~ServicesClients();
    ServicesClients(const ServicesClients&) = delete;
    ServicesClients& operator=(const ServicesClients&) = delete;

    CreanceClientService& creances() { return *m_creances; }
    ClientService& clients() { return *m_clients; }
    DocumentClientService& documents() { return *m_documents; }
    // How the customers pulled from the principal device reach this device.
    QList<ProjectionEntrante*> projectionsEntrantes() { return {&m_projectionClients}; }
    // The projections of the aggregates this subsystem owns, for the root to hand to the
    // synchronisation engine.
    QList<ProjectionEntrante*> projectionsSync();

private:
    std::unique_ptr<CreanceClientService> m_creances;
    std::unique_ptr<ClientService> m_clients;
    // After m_clients, whose customers it copies; its deposits take cash through the register.
    std::unique_ptr<DocumentClientService> m_documents;
    ProjectionClients m_projectionClients;
    std::unique_ptr<ProjectionCreanceEntrante> m_projection;
};

} // namespace zelvan
