/*
 * Guards the outbox service for its page: each public call first gets the active ids from
 * contexteActif, then hands them to the service with the caller's own arguments. No ids are kept
 * between calls, so a change of context counts from the next call.
 */
#include "sync_engine/administration_outbox.h"

#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "sync/synchronisation_outbox_service.h"

namespace zelvan {

AdministrationOutbox::AdministrationOutbox(DatabaseHelper& database, EnterpriseContextService& contexte,
                                           PermissionAuthorizer& autorisations,
                                           SynchronisationOutboxService& outbox)
    : m_database(database), m_contexte(contexte), m_autorisations(autorisations), m_outbox(outbox) {}

// Returns the enterprise id first, then the establishment id; the callers unpack the pair by
// position, and swapping them would still compile.
std::pair<qint64, qint64> AdministrationOutbox::contexteActif() {
    // The right first: a refused user learns nothing of the context either.
    m_autorisations.exiger(PermissionsApplication::parametresModifier);
    return m_contexte.exigerIdsAvecExecutor(*m_database.database());
}

SyncOutboxCounts AdministrationOutbox::counts() {
    const auto [entreprise, etablissement] = contexteActif();
    return m_outbox.counts(entreprise, etablissement);
}

QList<SyncOutboxEvent> AdministrationOutbox::listForContext(std::optional<SyncOutboxStatus> statusFilter,
                                                            int limit, std::optional<qint64> afterId) {
    const auto [entreprise, etablissement] = contexteActif();
    return m_outbox.listForContext(entreprise, etablissement, statusFilter, limit, afterId);
}

// The caller gives only the event id; the two context ids come from here, never from the page.
SyncOutboxEvent AdministrationOutbox::retry(qint64 id) {
    const auto [entreprise, etablissement] = contexteActif();
    return m_outbox.retry(entreprise, etablissement, id);
}

} // namespace zelvan
