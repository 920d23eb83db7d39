/*
 * Wires the store, the grants and the gateway over a worker it does not own, and settles the order
 * of their shutdown.
 */
#include "sync_server/services_serveur_sync.h"

namespace zelvan {

ServicesServeurSync::ServicesServeurSync(DatabaseWorker& workerServeur,
                                         const QString& applicationSupportFolder)
    : m_worker(workerServeur), m_helper(LanServerDatabaseHelper::pathIn(applicationSupportFolder)),
      m_store(m_helper), m_gateway(m_worker, m_store, m_grants),
      m_thread(std::make_unique<SyncServerThread>()) {}

ServicesServeurSync::~ServicesServeurSync() {
    // Stopped before the wait, so that it cannot queue more work behind it.
    m_thread.reset();
    m_worker.attendreInactivite();
}

} // namespace zelvan
