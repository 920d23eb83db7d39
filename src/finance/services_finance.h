#pragma once

#include <memory>

namespace zelvan {

class RepriseTentativesService;
class ServicesCaisse;
class ServicesCatalogue;
class StatistiquesFinancieresService;
class TableauFinancierService;
struct ServicesSocle;

// The finance subsystem's services: the financial summary of a period, the financial
// dashboard's synthesis, comparison and series, which also read the stock's value from the
// catalogue and the open register from the cash subsystem, and the report of the writes of
// money a stopped program left in flight.
class ServicesFinance {
public:
    ServicesFinance(ServicesSocle& socle, ServicesCatalogue& catalogue, ServicesCaisse& caisse);
    ~ServicesFinance();
    ServicesFinance(const ServicesFinance&) = delete;
    ServicesFinance& operator=(const ServicesFinance&) = delete;

    StatistiquesFinancieresService& statistiquesFinancieres() { return *m_statistiquesFinancieres; }
    TableauFinancierService& tableauFinancier() { return *m_tableauFinancier; }
    // What became of the writes of money in flight when the program last stopped.
    RepriseTentativesService& repriseTentatives() { return *m_repriseTentatives; }

private:
    std::unique_ptr<StatistiquesFinancieresService> m_statistiquesFinancieres;
    std::unique_ptr<TableauFinancierService> m_tableauFinancier;
    std::unique_ptr<RepriseTentativesService> m_repriseTentatives;
};

} // namespace zelvan
