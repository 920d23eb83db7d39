#pragma once

#include "core/database_worker.h"
#include "sync_server/lan_server_database_helper.h"
#include "sync_server/persistent_synchronisation_remote_gateway.h"
#include "sync_server/sqlite_synchronisation_server_store.h"
#include "sync_server/sync_server_thread.h"
#include "sync_server/sync_token_grants.h"

#include <QString>
#include <memory>

namespace zelvan {

// The owner of the principal device's synchronisation server, built by the composition root
// only on that device: the server database "<app-support>/lan/zelvan_lan_server.db" and its
// store, the credentials' grants, the gateway through the queue of the server database's worker
// (which the root owns and hands in), and the server thread. Nothing is opened here: the
// gateway opens the database on the worker with its first operation.
class ServicesServeurSync {
public:
    ServicesServeurSync(DatabaseWorker& workerServeur, const QString& applicationSupportFolder);
    // Stops the server thread, then lets the worker finish what the gateway queued before the
    // store goes away.
    ~ServicesServeurSync();
    ServicesServeurSync(const ServicesServeurSync&) = delete;
    ServicesServeurSync& operator=(const ServicesServeurSync&) = delete;

    PersistentSynchronisationRemoteGateway& gateway() { return m_gateway; }
    SyncTokenGrants& grants() { return m_grants; }
    SyncServerThread& thread() { return *m_thread; }
    LanServerDatabaseHelper& database() { return m_helper; }
    DatabaseWorker& worker() { return m_worker; }

private:
    DatabaseWorker& m_worker;
    LanServerDatabaseHelper m_helper;
    SqliteSynchronisationServerStore m_store;
    SyncTokenGrants m_grants;
    PersistentSynchronisationRemoteGateway m_gateway;
    std::unique_ptr<SyncServerThread> m_thread;
};

} // namespace zelvan
