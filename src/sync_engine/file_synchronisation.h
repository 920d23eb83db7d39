#pragma once

#include "sync/sync_outbox_event.h"

#include <QList>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class SynchronisationOutboxService;
class SynchronisationRuntimeAccessService;

// The queue as the synchronisation pages show it to whoever may synchronise the active
// context: a cashier of the establishment sees its events and puts a failed one back in the
// queue, as the run itself would with that session. Each operation asks the runtime access
// check first, so that a refused user learns nothing of the queue. Runs on the business
// database's worker.
class FileSynchronisation {
public:
    static constexpr int taillePage = 100;

    FileSynchronisation(DatabaseHelper& database, EnterpriseContextService& contexte,
                        SynchronisationRuntimeAccessService& acces, SynchronisationOutboxService& outbox);

    // A page of one status, newest first, before the event `avantId` when given.
    QList<SyncOutboxEvent> page(SyncOutboxStatus statut, std::optional<qint64> avantId = std::nullopt,
                                int limite = taillePage);
    // Back to pending (a dead letter included), its count kept; an event of another context
    // reads as not found (StateError).
    SyncOutboxEvent reessayer(qint64 id);

private:
    std::pair<qint64, qint64> contexteAutorise();

    DatabaseHelper& m_database;
    EnterpriseContextService& m_contexte;
    SynchronisationRuntimeAccessService& m_acces;
    SynchronisationOutboxService& m_outbox;
};

} // namespace zelvan
