#pragma once

#include "sync/sync_outbox_event.h"

#include <QList>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class PermissionAuthorizer;
class SynchronisationOutboxService;

// The outbox as the outbox page sees it: the events of the active enterprise and
// establishment only, each operation behind "parametres.modifier", checked before anything
// is read. Runs on the business database's worker.
class AdministrationOutbox {
public:
    AdministrationOutbox(DatabaseHelper& database, EnterpriseContextService& contexte,
                         PermissionAuthorizer& autorisations, SynchronisationOutboxService& outbox);

    SyncOutboxCounts counts();
    // A page of the active context's events, oldest first; see the outbox's own form.
    QList<SyncOutboxEvent> listForContext(std::optional<SyncOutboxStatus> statusFilter, int limit,
                                          std::optional<qint64> afterId = std::nullopt);
    // Puts one event of the active context back in the queue (a dead letter included); an
    // event of another context reads as not found (StateError).
    SyncOutboxEvent retry(qint64 id);

private:
    std::pair<qint64, qint64> contexteActif();

    DatabaseHelper& m_database;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    SynchronisationOutboxService& m_outbox;
};

} // namespace zelvan
