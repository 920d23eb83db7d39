#pragma once

#include "core/database_connection.h"
#include "core/database_worker.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zelvan {

class SuiviProgression;

// Where the database file is looked for. Every member left empty takes the platform's value.
struct DatabaseLocation {
    QString applicationSupportFolder;              // empty: ApplicationSupportFolder::resolve()
    QString defaultFolder;                         // empty: "databases" under the current directory
    std::optional<std::optional<QString>> appData; // unset: read "APPDATA"; set to nullopt: no legacy folder
};

// Owns the one connection to "zelvan_stock.db" for the life of the process: finds the
// file, brings earlier data over once, opens it with foreign keys enforced and creates or
// upgrades its schema to version 49 and runs the project steps, in one exclusive transaction.
//
// The file's statements run on one thread, its database worker, which the composition root
// owns and hands to the helper: a page posts a whole service call there (BackgroundTask) and the
// services, plain synchronous functions, run on it with this connection. Any thread that
// is not the window's may still call a service directly (the services' tests do, from
// their main thread): every statement takes the connection's lock.
class DatabaseHelper {
public:
    static constexpr int versionSchema = 49;
    static QString nomFichier() { return QStringLiteral("zelvan_stock.db"); }

    // Over `worker`, the thread this file's statements run on, which outlives the helper (the
    // composition root declares its workers before its helpers).
    DatabaseHelper(DatabaseWorker& worker, DatabaseLocation location);
    // Over a worker of its own, for a helper that stands alone (a tool, a benchmark, a test).
    explicit DatabaseHelper(DatabaseLocation location = {});
    ~DatabaseHelper();
    DatabaseHelper(const DatabaseHelper&) = delete;
    DatabaseHelper& operator=(const DatabaseHelper&) = delete;

    // The open connection; opens the file on first use. Callers that arrive while an
    // opening is under way share it, its failure included.
    std::shared_ptr<DatabaseConnection> database();
    // Full path of the database file, resolved as the opening does (legacy copy included).
    QString cheminBase();
    // "PRAGMA wal_checkpoint(FULL)", opening the file first when needed.
    void checkpoint();
    // Closes the connection so that a backup or a restore may copy or replace the file.
    // Until `rouvrirApresMaintenance`, other callers of `database` wait for the reopening.
    void fermerPourMaintenance();
    void rouvrirApresMaintenance();

    // The maintenance gate: takes the connection's lock (a running transaction ends first),
    // closes the handle, runs `travail(chemin)` with the file free, brings the file at
    // `chemin` up to date as an opening does (its checks and upgrade included) and reopens the
    // handle in the same connection object. Every other use, from any thread, waits for the
    // gate and then runs on the reopened file. The work's failure, or the reopening's, reaches
    // the caller once the lock is released. Never from inside a transaction of this file.
    void sousMaintenance(const std::function<void(const QString& chemin)>& travail);
    // Called inside the gate with the handle closed, just before the work (tests look at the
    // process's open files there).
    void setCrochetMaintenance(std::function<void(const QString& chemin)> crochet);
    // Online backup of the open file into `cible`: written as "<cible>.part" beside it,
    // 1024 pages at a time on the calling thread (the database worker for a page), the
    // connection free for other statements between two steps, and on the worker its queued
    // tasks run there (SQLite carries their changes into the copy); then checked with
    // "quick_check", flushed to disk and renamed to `cible`. Readable by its owner only.
    // `suivi` hears each step (copied pages of the total) and may stop the copy; nothing is
    // left then. The gate and the maintenance close wait for a backup running on another
    // thread and refuse, with `messageMaintenance`, a task that a backup let through.
    void sauvegarderVers(const QString& cible, SuiviProgression* suivi = nullptr);
    // Opens `chemin` on a connection of its own as the program opens its file: the same
    // refusals, foreign keys, journal, creation or upgrade to version 49 and project steps.
    static std::shared_ptr<DatabaseConnection> ouvrirFichier(const QString& chemin);
    // Re-creates the default enterprise and establishment, the permission catalogue and
    // the system roles inside the caller's transaction (reset of commercial data).
    void recreerSocleInitialApresReinitialisation(DatabaseExecutor& transaction);

    // The thread the program's statements run on.
    DatabaseWorker& worker() { return m_worker; }
    // In builds with assertions, from now on a statement run on the UI thread of a running
    // program stops it with a message naming the statement (see DatabaseWorker). The page
    // suites run with it on (ZELVAN_BASE_HORS_THREAD_UI=0 turns it off for one run).
    static void interdireThreadUi(bool interdit) { DatabaseWorker::interdireThreadUi(interdit); }

    // Points the helper at other folders (tests); closes the current connection.
    void changerEmplacement(const DatabaseLocation& location);
    // How long a caller waits for the end of a maintenance before giving up.
    void setDelaiAttenteMaintenance(std::chrono::milliseconds delai) { m_delaiMaintenance = delai; }

    static const QString messageClesEtrangeres;
    static const QString messageMaintenance;

private:
    std::shared_ptr<DatabaseConnection> initDB();
    QString resoudreCheminBase();
    static void onConfigure(DatabaseExecutor& connection);
    void refuserPendantCopie() const;

    // Null when the worker is the caller's; destroyed first, so that its last tasks still
    // find the connection.
    std::unique_ptr<DatabaseWorker> m_workerPropre;
    DatabaseWorker& m_worker;
    std::mutex m_mutex;
    std::condition_variable m_maintenanceTerminee;
    DatabaseLocation m_location;
    std::shared_ptr<DatabaseConnection> m_connection;
    std::shared_future<std::shared_ptr<DatabaseConnection>> m_ouvertureEnCours;
    std::thread::id m_threadOuverture{};
    bool m_enMaintenance = false;
    std::chrono::milliseconds m_delaiMaintenance{std::chrono::seconds(15)};
    // Held by an online backup for its whole length and by the gate: a handle is never
    // closed under a running backup.
    std::mutex m_copieOuPorte;
    std::atomic<std::thread::id> m_threadCopie{};
    std::function<void(const QString&)> m_crochetMaintenance;
};

} // namespace zelvan
