#pragma once

#include <memory>

namespace zelvan {

class AnalyseurInsightsProactifs;
struct ServicesSocle;

// The assistant subsystem's services: for now the analyser of the insights the home page shows.
class ServicesAssistant {
public:
    explicit ServicesAssistant(ServicesSocle& socle);
    ~ServicesAssistant();
    ServicesAssistant(const ServicesAssistant&) = delete;
    ServicesAssistant& operator=(const ServicesAssistant&) = delete;

    AnalyseurInsightsProactifs& insights() { return *m_insights; }

private:
    std::unique_ptr<AnalyseurInsightsProactifs> m_insights;
};

} // namespace zelvan
