/*
 * Creates the statistics source of the home page from the services of the other modules and owns
 * it.
 */
#include "dashboard/services_dashboard.h"

#include "assistant/services_assistant.h"
#include "catalogue/services_catalogue.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "customers/services_clients.h"
#include "dashboard/sources_statistiques_services.h"
#include "finance/services_finance.h"
#include "purchasing/services_achats.h"
#include "sales/services_ventes.h"
#include "stock/services_stock.h"
#include "supplier_accounts/services_fournisseurs.h"

namespace zelvan {

// The nine services are passed by position, so their order must match the members of Services.
ServicesDashboard::ServicesDashboard(ServicesSocle&, const Sources& d)
    : m_statistiques(std::make_unique<SourcesStatistiquesServices>(SourcesStatistiquesServices::Services{
          d.catalogue.produits(), d.achats.achats(), d.ventes.ventes(), d.finance.statistiquesFinancieres(),
          d.stock.lots(), d.core.reglages(), d.clients.creances(), d.fournisseurs.dettes(),
          d.assistant.insights()})) {}

// Defined here, where the type held by the unique_ptr is complete.
ServicesDashboard::~ServicesDashboard() = default;

} // namespace zelvan
