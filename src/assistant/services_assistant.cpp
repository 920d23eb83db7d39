#include "assistant/services_assistant.h"

#include "assistant/analyseur_insights_proactifs.h"
#include "core/services_socle.h"

namespace zelvan {

// The assistant has no insight to give yet: the home page shows its empty box.
ServicesAssistant::ServicesAssistant(ServicesSocle&) : m_insights(std::make_unique<AucunInsightProactif>()) {}

ServicesAssistant::~ServicesAssistant() = default;

} // namespace zelvan
