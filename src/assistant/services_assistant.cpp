#include "assistant/services_assistant.h"

#include "assistant/analyseur_insights_proactifs.h"
#include "assistant/assistant_zelvan_procedures_service.h"
#include "core/services_socle.h"

namespace zelvan {

// The assistant has no insight to give yet: the home page shows its empty box.
ServicesAssistant::ServicesAssistant(ServicesSocle& socle)
    : m_insights(std::make_unique<AucunInsightProactif>()),
      m_procedures(std::make_unique<AssistantZelvanProceduresService>(socle.autorisations)) {}

ServicesAssistant::~ServicesAssistant() = default;

} // namespace zelvan
