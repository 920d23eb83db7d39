/*
 * Builds the assistant's services from the database, rights, clock, settings and statistics it
 * receives by reference, so the owners of those must outlive it. One insights service and one
 * procedure catalogue are made at once and kept; engines and further insights are made on request
 * and belong to the caller. Engines share one holder of synchronisation readers with this object,
 * which is how readers plugged in late reach conversations already open.
 */
#include "assistant/services_assistant.h"

#include "assistant/assistant_zelvan_proactive_service.h"
#include "assistant/assistant_zelvan_procedures_service.h"
#include "assistant/assistant_zelvan_sqlite_proactive_data_source.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "core/zelvan_exception.h"
#include "reports/services_rapports.h"

namespace zelvan {

namespace {

// Being noreturn, it lets the placeholder readers declare a QString or qint64 result without
// returning one.
[[noreturn]] void synchronisationAbsente() {
    throw StateError(QStringLiteral("La synchronisation n’est pas disponible."));
}

} // namespace

// nouveauxInsights() runs while the members are still being initialised: it reads m_socle, m_core
// and m_identite, which must stay declared before m_insights.
ServicesAssistant::ServicesAssistant(ServicesSocle& socle, ServicesCore& core, ServicesRapports& rapports,
                                     std::function<QString()> identite)
    : m_socle(socle), m_core(core), m_rapports(rapports), m_identite(std::move(identite)),
      m_insights(nouveauxInsights()),
      m_procedures(std::make_unique<AssistantZelvanProceduresService>(socle.autorisations)),
      m_synchronisation(std::make_shared<LecteursSynchronisationAssistant>(LecteursSynchronisationAssistant{
          []() -> QString { synchronisationAbsente(); }, []() -> qint64 { synchronisationAbsente(); },
          []() -> qint64 { synchronisationAbsente(); }})) {}

ServicesAssistant::~ServicesAssistant() = default;

// The currency is read from the settings each time the callback runs, so a change made later is
// seen.
std::unique_ptr<AssistantZelvanProactiveService> ServicesAssistant::nouveauxInsights() {
    AppSettingsService* reglages = &m_core.reglages();
    return std::make_unique<AssistantZelvanProactiveService>(
        std::make_unique<AssistantZelvanSqliteProactiveDataSource>(
            m_socle.database, m_socle.contexte, m_socle.horloge,
            [reglages] { return reglages->chargerDevise(); }),
        m_socle.autorisations, m_socle.horloge, m_identite);
}

// Replaces the content of the holder, not the pointer: engines made earlier hold the same pointer.
void ServicesAssistant::brancherSynchronisation(LecteursSynchronisationAssistant lecteurs) {
    *m_synchronisation = std::move(lecteurs);
}

std::unique_ptr<ZelvanIaService> ServicesAssistant::nouvelleConversation() {
    AppSettingsService* reglages = &m_core.reglages();
    // The engines read the readers at each question: those branched after them serve too.
    const std::shared_ptr<LecteursSynchronisationAssistant> sync = m_synchronisation;
    return std::make_unique<ZelvanIaService>(ZelvanIaService::Collaborateurs{
        .database = m_socle.database,
        .contexte = m_socle.contexte,
        .autorisations = m_socle.autorisations,
        .statistiques = m_rapports.statistiques(),
        .procedures = *m_procedures,
        .horloge = m_socle.horloge,
        .devise = [reglages] { return reglages->chargerDevise(); },
        .synchronisation = {[sync] { return sync->libelleMode(); }, [sync] { return sync->enAttente(); },
                            [sync] { return sync->conflits(); }}});
}

} // namespace zelvan
