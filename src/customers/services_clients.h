#pragma once

#include <memory>

namespace zelvan {

class ClientService;
class CreanceClientService;
class ServicesCaisse;
struct ServicesSocle;

// The customers subsystem's services: the customer directory and the receivables.
class ServicesClients {
public:
    // The receivables' payments take cash through the register.
    ServicesClients(ServicesSocle& socle, ServicesCaisse& caisse);
    ~ServicesClients();
    ServicesClients(const ServicesClients&) = delete;
    ServicesClients& operator=(const ServicesClients&) = delete;

    CreanceClientService& creances() { return *m_creances; }
    ClientService& clients() { return *m_clients; }

private:
    std::unique_ptr<CreanceClientService> m_creances;
    std::unique_ptr<ClientService> m_clients;
};

} // namespace zelvan
