/*
 * Builds the printing subsystem from the shared services, choosing this machine's connectors when
 * the caller supplies none.
 */
#include "printing/services_impression.h"

#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "printing/fabrique_connecteurs_systeme.h"
#include "printing/imprimante_service.h"
#include "printing/page_test_imprimante.h"

namespace zelvan {

// The engine receives a reference to the connectors, so `m_connecteurs` must stay declared before
// `m_imprimantes`: it is then built first and destroyed last.
ServicesImpression::ServicesImpression(ServicesSocle& s, ServicesCore& core,
                                       std::unique_ptr<FabriqueConnecteursImprimante> connecteurs,
                                       DelaisImpression delais)
    : m_connecteurs(connecteurs ? std::move(connecteurs) : std::make_unique<FabriqueConnecteursSysteme>()),
      m_imprimantes(std::make_unique<ImprimanteService>(s.database, core.reglages(), s.autorisations,
                                                        s.contexte, s.horloge, *m_connecteurs, delais)),
      m_pageTest(std::make_unique<PageTestImprimante>(s.horloge, core.reglages().languageNotifier())) {}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
ServicesImpression::~ServicesImpression() = default;

} // namespace zelvan
