#include "finance/services_finance.h"

#include "core/services_socle.h"
#include "finance/reprise_tentatives_service.h"
#include "finance/statistiques_financieres_service.h"

namespace zelvan {

ServicesFinance::ServicesFinance(ServicesSocle& s)
    : m_statistiquesFinancieres(std::make_unique<StatistiquesFinancieresService>(s.database, s.contexte)),
      m_repriseTentatives(std::make_unique<RepriseTentativesService>(s.database)) {}

ServicesFinance::~ServicesFinance() = default;

} // namespace zelvan
