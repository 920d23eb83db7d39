#pragma once

#include "lan/http_lan_join_remote_api.h"
#include "lan/lan_context_adoption_service.h"
#include "lan/lan_mapped_synchronisation_gateway.h"
#include "lan/services_lan.h"
#include "sync_engine/synchronisation_bootstrap_initial.h"
#include "sync_engine/synchronisation_hybride_service.h"
#include "sync_engine/synchronisation_resilience_scheduler.h"

#include <memory>

namespace zelvan {

class ApplicationServices;

// The client run of one scope's pairing, as the transport asks it of the root: the pinned
// gateway behind the mapping of local ids to the principal device's, the engine's projections,
// and the first-server step before the first exchange. Built and run on the sync thread.
class RunSynchronisationLan final : public ExecutionSynchronisation {
public:
    RunSynchronisationLan(ApplicationServices& services, const LanClientStack& pile);
    ~RunSynchronisationLan() override;

    void lancer(std::function<void(IssueRunSynchronisation)> fin) override;

    SynchronisationHybrideService& run() { return *m_run; }
    // The explicit first upload ("Initialiser le serveur depuis cet appareil") and the
    // reconciliation with a principal device that already holds data ("Rapprocher"), each
    // under the run's single-flight slot. On the sync thread; they block until done.
    void initialiserServeur();
    void rapprocher();
    SynchronisationBootstrapInitial& amorce() { return *m_amorce; }

private:
    std::shared_ptr<SynchronisationRemoteGateway> m_distant;
    HttpLanJoinRemoteApi m_api;
    LanContextAdoptionService m_adoption;
    LanMappedSynchronisationGateway m_passerelle;
    std::function<void()> m_verifierPortee;
    std::unique_ptr<SynchronisationHybrideService> m_run;
    std::unique_ptr<SynchronisationBootstrapInitial> m_amorce;
};

} // namespace zelvan
