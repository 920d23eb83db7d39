#pragma once

namespace zelvan {

class DatabaseWorker;

// The business database's worker, held by the application object (QCoreApplication) in which
// the composition root installs it: what runs a page's call (BackgroundTask) finds it there,
// with no process-wide worker. Read and written on the application's thread only.
class WorkerApplication {
public:
    // Installs `worker` (null: none) and returns the one it replaces; nothing without an
    // application object.
    static DatabaseWorker* installer(DatabaseWorker* worker);
    // The installed worker; null without an application object or a root.
    static DatabaseWorker* courant();
};

} // namespace zelvan
