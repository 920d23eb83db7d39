#pragma once

#include "core/database_executor.h"
#include "sync/sync_outbox_event.h"
#include "sync/sync_remote_change.h"
#include "sync_engine/sync_conflict.h"

#include <QList>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class Horloge;

// The store of conflicts, `sync_conflicts`. A conflict's key names its context, its entity
// and the two versions, so that the same event meeting the same server version again
// refreshes one row (and reopens it when it had been closed).
class SqliteConflictRepository {
public:
    SqliteConflictRepository(DatabaseHelper& database, const Horloge& horlogeUtc);

    // "<tenant or enterprise>|<cloud establishment or establishment>|<type>|<id>|<local>|<server>".
    static QString conflictKey(const SyncOutboxEvent& evenement, qint64 serverVersion);
    // "<enterprise>|<establishment>|<type>|<id>|inbound|<server>": a pulled change has no
    // local version, and its key never meets an event's.
    static QString conflictKeyEntrant(const SyncRemoteChange& changement, qint64 entrepriseId,
                                      qint64 etablissementId);

    // An event the principal device contested, open, on its own statement.
    void upsert(const SyncOutboxEvent& evenement, const QString& serverData, qint64 serverVersion);
    void upsert(DatabaseExecutor& executor, const SyncOutboxEvent& evenement, const QString& serverData,
                qint64 serverVersion);
    // A pulled change this device refused, open, inside the caller's transaction; a security
    // snapshot's password hashes and salts are left out of what is kept. Returns the row id.
    qint64 upsertEntrant(DatabaseExecutor& executor, const SyncRemoteChange& changement, qint64 entrepriseId,
                         qint64 etablissementId, const QString& message);

    // The open conflicts of a context, newest detection first.
    QList<SyncConflict> ouverts(qint64 entrepriseId, qint64 etablissementId);
    std::optional<SyncConflict> lire(DatabaseExecutor& executor, qint64 id);
    bool estOuvert(DatabaseExecutor& executor, const SyncConflict& conflit);
    void fermer(DatabaseExecutor& executor, qint64 id, SyncConflictStatus statut);

    // The change kept by an inbound conflict, as it was pulled.
    static SyncRemoteChange changementEntrant(const SyncConflict& conflit);

private:
    DatabaseHelper& m_database;
    const Horloge& m_horloge;
};

} // namespace zelvan
