/*
 * Builds the three finance services and owns them for as long as the object lives. The dashboard
 * service receives a reference to the statistics service, so the members' declaration order
 * matters: the statistics are created first and destroyed after it.
 */
#include "finance/services_finance.h"

#include "cash/services_caisse.h"
#include "catalogue/services_catalogue.h"
#include "core/services_socle.h"
#include "finance/reprise_tentatives_service.h"
#include "finance/statistiques_financieres_service.h"
#include "finance/tableau_financier_service.h"

namespace zelvan {

ServicesFinance::ServicesFinance(ServicesSocle& s, ServicesCatalogue& catalogue, ServicesCaisse& caisse)
    : m_statistiquesFinancieres(std::make_unique<StatistiquesFinancieresService>(s.database, s.contexte)),
      m_tableauFinancier(std::make_unique<TableauFinancierService>(s.database, s.contexte, s.autorisations,
                                                                   *m_statistiquesFinancieres,
                                                                   catalogue.produits(), caisse.caisse())),
      m_repriseTentatives(std::make_unique<RepriseTentativesService>(s.database)) {}

// Kept out of the header, where the services are only forward declared and could not be deleted.
ServicesFinance::~ServicesFinance() = default;

} // namespace zelvan
