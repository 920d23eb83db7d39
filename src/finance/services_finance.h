#pragma once

#include <memory>

namespace zelvan {

class StatistiquesFinancieresService;
struct ServicesSocle;

// The finance subsystem's services: for now the financial summary of a period.
class ServicesFinance {
public:
    explicit ServicesFinance(ServicesSocle& socle);
    ~ServicesFinance();
    ServicesFinance(const ServicesFinance&) = delete;
    ServicesFinance& operator=(const ServicesFinance&) = delete;

    StatistiquesFinancieresService& statistiquesFinancieres() { return *m_statistiquesFinancieres; }

private:
    std::unique_ptr<StatistiquesFinancieresService> m_statistiquesFinancieres;
};

} // namespace zelvan
