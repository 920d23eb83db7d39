#pragma once

#include <memory>

namespace zelvan {

class AnalyseurInsightsProactifs;
class AssistantZelvanProceduresService;
struct ServicesSocle;

// The assistant subsystem's services: the analyser of the insights the home page shows and
// the procedure catalogue. A conversation's understanding (`AssistantZelvanComprehensionService`)
// is not held here: whoever runs a conversation makes one of its own.
class ServicesAssistant {
public:
    explicit ServicesAssistant(ServicesSocle& socle);
    ~ServicesAssistant();
    ServicesAssistant(const ServicesAssistant&) = delete;
    ServicesAssistant& operator=(const ServicesAssistant&) = delete;

    AnalyseurInsightsProactifs& insights() { return *m_insights; }
    AssistantZelvanProceduresService& procedures() { return *m_procedures; }

private:
    std::unique_ptr<AnalyseurInsightsProactifs> m_insights;
    std::unique_ptr<AssistantZelvanProceduresService> m_procedures;
};

} // namespace zelvan
