#pragma once

#include <memory>

namespace zelvan {

class ServicesCaisse;
class ServicesCatalogue;
class StatistiquesFinancieresService;
class TableauFinancierService;
struct ServicesSocle;

// The finance subsystem's services: the financial summary of a period, and the financial
// dashboard's synthesis, comparison and series, which also read the stock's value from the
// catalogue and the open register from the cash subsystem.
class ServicesFinance {
public:
    ServicesFinance(ServicesSocle& socle, ServicesCatalogue& catalogue, ServicesCaisse& caisse);
    ~ServicesFinance();
    ServicesFinance(const ServicesFinance&) = delete;
    ServicesFinance& operator=(const ServicesFinance&) = delete;

    StatistiquesFinancieresService& statistiquesFinancieres() { return *m_statistiquesFinancieres; }
    TableauFinancierService& tableauFinancier() { return *m_tableauFinancier; }

private:
    std::unique_ptr<StatistiquesFinancieresService> m_statistiquesFinancieres;
    std::unique_ptr<TableauFinancierService> m_tableauFinancier;
};

} // namespace zelvan
