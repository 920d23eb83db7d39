/*
 * Reads a page of the outbox and puts an event back to pending, for the active enterprise and
 * establishment alone. Both operations first resolve and check that context through
 * contexteAutorise, then pass its two ids to the outbox service over the same database, so a
 * caller never names a context itself.
 */
#include "sync_engine/file_synchronisation.h"

#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync_engine/synchronisation_mode.h"

namespace zelvan {

FileSynchronisation::FileSynchronisation(DatabaseHelper& database, EnterpriseContextService& contexte,
                                         SynchronisationRuntimeAccessService& acces,
                                         SynchronisationOutboxService& outbox)
    : m_database(database), m_contexte(contexte), m_acces(acces), m_outbox(outbox) {}

// The context is asked for again at each call, so a page and a later retry each follow the context
// active at that moment.
std::pair<qint64, qint64> FileSynchronisation::contexteAutorise() {
    const EnterpriseContext actif = m_contexte.exigerAvecExecutor(*m_database.database());
    m_acces.exiger(actif);
    return {actif.entrepriseId(), actif.etablissementId()};
}

QList<SyncOutboxEvent> FileSynchronisation::page(SyncOutboxStatus statut, std::optional<qint64> avantId,
                                                 int limite) {
    const auto [entreprise, etablissement] = contexteAutorise();
    return m_outbox.pageRecente(*m_database.database(), entreprise, etablissement, statut, limite, avantId);
}

SyncOutboxEvent FileSynchronisation::reessayer(qint64 id) {
    const auto [entreprise, etablissement] = contexteAutorise();
    return m_outbox.remettreEnAttente(*m_database.database(), entreprise, etablissement, id);
}

} // namespace zelvan
