#pragma once

#include <QList>
#include <memory>

namespace zelvan {

class DetteFournisseurService;
class ReglementFournisseurService;
class ReleveFournisseurService;
class ProjectionEntrante;
class ProjectionDetteEntrante;
class ServicesCaisse;
struct ServicesSocle;

// The supplier accounts' services: the debts owed to suppliers and the settlement vouchers
// that pay them, drawing on the register of `ServicesCaisse` in cash, and the account
// statements read from both.
class ServicesFournisseurs {
public:
    ServicesFournisseurs(ServicesSocle& socle, ServicesCaisse& caisse);
    ~ServicesFournisseurs();
    ServicesFournisseurs(const ServicesFournisseurs&) = delete;
    ServicesFournisseurs& operator=(const ServicesFournisseurs&) = delete;

    DetteFournisseurService& dettes() { return *m_dettes; }
    ReglementFournisseurService& reglements() { return *m_reglements; }
    ReleveFournisseurService& releves() { return *m_releves; }
    // The projections of the aggregates this subsystem owns, for the root to hand to the
    // synchronisation engine.
    QList<ProjectionEntrante*> projectionsSync();

private:
    std::unique_ptr<DetteFournisseurService> m_dettes;
    std::unique_ptr<ReglementFournisseurService> m_reglements;
    std::unique_ptr<ReleveFournisseurService> m_releves;
    std::unique_ptr<ProjectionDetteEntrante> m_projection;
};

} // namespace zelvan
