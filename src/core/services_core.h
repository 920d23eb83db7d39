#pragma once

#include <memory>

namespace zelvan {

class AppSettingsService;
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

private:
    EnterpriseContextService& m_contexte;
    std::unique_ptr<AppSettingsService> m_reglages;
    std::unique_ptr<EntrepriseService> m_entreprises;
    std::unique_ptr<EtablissementService> m_etablissements;
};

} // namespace zelvan
