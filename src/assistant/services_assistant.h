#pragma once

#include "assistant/assistant_zelvan_proactive_service.h"
#include "assistant/zelvan_ia_service.h"

#include <functional>
#include <memory>

namespace zelvan {

class AssistantZelvanProceduresService;
class ServicesCore;
class ServicesRapports;
struct ServicesSocle;

// The assistant subsystem's services: the insights the home page shows, the procedure
// catalogue, and the question engine and insights of each conversation. A conversation's engine
// holds its understanding of the questions before, so whoever runs a conversation asks for
// one of its own.
class ServicesAssistant {
public:
    // `identite` names the signed-in user and role for the insights' cache: "anonyme", or
    // "<user id>:<role id>:<role code>".
    ServicesAssistant(ServicesSocle& socle, ServicesCore& core, ServicesRapports& rapports,
                      std::function<QString()> identite);
    ~ServicesAssistant();
    ServicesAssistant(const ServicesAssistant&) = delete;
    ServicesAssistant& operator=(const ServicesAssistant&) = delete;

    // The home page's insights, with their own cache.
    AssistantZelvanProactiveService& insights() { return *m_insights; }
    AssistantZelvanProceduresService& procedures() { return *m_procedures; }

    // The synchronisation figures the engine tells, read through the synchronisation facade
    // that the composition root builds after this owner. Until then they fail, and the
    // engine answers its failure text.
    void brancherSynchronisation(LecteursSynchronisationAssistant lecteurs);
    // A new engine for one conversation.
    std::unique_ptr<ZelvanIaService> nouvelleConversation();
    // Insights with a cache of their own (the assistant page's).
    std::unique_ptr<AssistantZelvanProactiveService> nouveauxInsights();

private:
    ServicesSocle& m_socle;
    ServicesCore& m_core;
    ServicesRapports& m_rapports;
    std::function<QString()> m_identite;
    std::unique_ptr<AssistantZelvanProactiveService> m_insights;
    std::unique_ptr<AssistantZelvanProceduresService> m_procedures;
    std::shared_ptr<LecteursSynchronisationAssistant> m_synchronisation;
};

} // namespace zelvan
