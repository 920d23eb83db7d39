#pragma once

#include <QList>
#include <memory>

namespace zelvan {

class AppSettingsService;
class ProjectionEntrante;
class ProjectionEntreprises;
class ProjectionEtablissements;
class ProjectionParametres;
class EnterpriseContextService;
class EntrepriseService;
class EtablissementService;
struct ServicesSocle;

// The core subsystem's services: the application settings, the enterprises and their
// establishments, and the active enterprise context of the shared base.
class ServicesCore {
public:
    explicit ServicesCore(ServicesSocle& socle);
    ~ServicesCore();
    ServicesCore(const ServicesCore&) = delete;
    ServicesCore& operator=(const ServicesCore&) = delete;

    EnterpriseContextService& contexte() { return m_contexte; }
    AppSettingsService& reglages() { return *m_reglages; }
    EntrepriseService& entreprises() { return *m_entreprises; }
    EtablissementService& etablissements() { return *m_etablissements; }
    // How the enterprise, its establishments and the shared settings pulled from the
    // principal device reach this device; the root hands them to the synchronisation.
    QList<ProjectionEntrante*> projectionsEntrantes();

private:
    EnterpriseContextService& m_contexte;
    std::unique_ptr<AppSettingsService> m_reglages;
    std::unique_ptr<EntrepriseService> m_entreprises;
    std::unique_ptr<EtablissementService> m_etablissements;
    std::unique_ptr<ProjectionEntreprises> m_projectionEntreprises;
    std::unique_ptr<ProjectionEtablissements> m_projectionEtablissements;
    std::unique_ptr<ProjectionParametres> m_projectionParametres;
};

} // namespace zelvan
