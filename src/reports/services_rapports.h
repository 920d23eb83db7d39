#pragma once

#include <memory>

namespace zelvan {

class RapportService;
class ServicesCore;
class StatistiquesService;
struct ServicesSocle;

// The reports subsystem's services: the statistics of a range and of one product, and the
// periodic report. They only read; the low-stock threshold comes from core's settings.
class ServicesRapports {
public:
    ServicesRapports(ServicesSocle& socle, ServicesCore& core);
    ~ServicesRapports();
    ServicesRapports(const ServicesRapports&) = delete;
    ServicesRapports& operator=(const ServicesRapports&) = delete;

    StatistiquesService& statistiques() { return *m_statistiques; }
    RapportService& rapports() { return *m_rapports; }

private:
    std::unique_ptr<StatistiquesService> m_statistiques;
    std::unique_ptr<RapportService> m_rapports;
};

} // namespace zelvan
