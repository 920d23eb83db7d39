/*
 * Builds the statistics and report services over the same database, context and rights; the
 * statistics also take the settings from core and the clock.
 */
#include "reports/services_rapports.h"

#include "core/services_core.h"
#include "core/services_socle.h"
#include "reports/rapport_service.h"
#include "reports/statistiques_service.h"

namespace zelvan {

ServicesRapports::ServicesRapports(ServicesSocle& s, ServicesCore& core)
    : m_statistiques(std::make_unique<StatistiquesService>(s.database, s.contexte, s.autorisations,
                                                           core.reglages(), s.horloge)),
      m_rapports(std::make_unique<RapportService>(s.database, s.contexte, s.autorisations)) {}

// Defined here because unique_ptr must see both complete types.
ServicesRapports::~ServicesRapports() = default;

} // namespace zelvan
