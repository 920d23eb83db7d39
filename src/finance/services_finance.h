#pragma once

#include <memory>

namespace zelvan {

class RepriseTentativesService;
class StatistiquesFinancieresService;
struct ServicesSocle;

// The finance subsystem's services: the financial summary of a period, and the report of
// the writes of money a stopped program left in flight.
class ServicesFinance {
public:
    explicit ServicesFinance(ServicesSocle& socle);
    ~ServicesFinance();
    ServicesFinance(const ServicesFinance&) = delete;
    ServicesFinance& operator=(const ServicesFinance&) = delete;

    StatistiquesFinancieresService& statistiquesFinancieres() { return *m_statistiquesFinancieres; }
    // What became of the writes of money in flight when the program last stopped.
    RepriseTentativesService& repriseTentatives() { return *m_repriseTentatives; }

private:
    std::unique_ptr<StatistiquesFinancieresService> m_statistiquesFinancieres;
    std::unique_ptr<RepriseTentativesService> m_repriseTentatives;
};

} // namespace zelvan
