/*
 * Builds the core services and the projections of incoming data from the shared base, then owns
 * them until it is destroyed. The active context is only borrowed, so it must outlive this object.
 */
#include "core/services_core.h"

#include "core/app_settings_service.h"
#include "core/entreprise_service.h"
#include "core/etablissement_service.h"
#include "core/projections_socle.h"
#include "core/services_socle.h"

namespace zelvan {

// The settings service takes the outbox before the audit journal, the two others the reverse.
ServicesCore::ServicesCore(ServicesSocle& s)
    : m_contexte(s.contexte), m_reglages(std::make_unique<AppSettingsService>(
                                  s.database, s.autorisations, s.contexte, s.outbox, s.audit, s.horloge)),
      m_entreprises(std::make_unique<EntrepriseService>(s.database, s.autorisations, s.contexte, s.audit,
                                                        s.outbox, s.horloge)),
      m_etablissements(std::make_unique<EtablissementService>(s.database, s.autorisations, s.contexte,
                                                              s.audit, s.outbox, s.horloge)),
      m_projectionEntreprises(std::make_unique<ProjectionEntreprises>()),
      m_projectionEtablissements(std::make_unique<ProjectionEtablissements>()),
      m_projectionParametres(std::make_unique<ProjectionParametres>(s.horloge)) {}

// The pointers stay owned by this object and must not be used after it.
QList<ProjectionEntrante*> ServicesCore::projectionsEntrantes() {
    return {m_projectionEntreprises.get(), m_projectionEtablissements.get(), m_projectionParametres.get()};
}

// Defined here because the header only declares the owned types, and unique_ptr needs them
// complete to delete them.
ServicesCore::~ServicesCore() = default;

} // namespace zelvan
