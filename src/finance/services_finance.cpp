#include "finance/services_finance.h"

#include "core/services_socle.h"
#include "finance/statistiques_financieres_service.h"

namespace zelvan {

ServicesFinance::ServicesFinance(ServicesSocle& s)
    : m_statistiquesFinancieres(std::make_unique<StatistiquesFinancieresService>(s.database, s.contexte)) {}

ServicesFinance::~ServicesFinance() = default;

} // namespace zelvan
