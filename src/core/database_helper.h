#pragma once

#include "core/database_connection.h"

#include <QString>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zelvan {

// Where the database file is looked for. Every member left empty takes the platform's value.
struct DatabaseLocation {
    QString applicationSupportFolder;              // empty: ApplicationSupportFolder::resolve()
    QString defaultFolder;                         // empty: "databases" under the current directory
    std::optional<std::optional<QString>> appData; // unset: read "APPDATA"; set to nullopt: no legacy folder
};

// Owns the one connection to "zelvan_stock.db" for the life of the process: finds the
// file, brings earlier data over once, opens it with foreign keys enforced and creates or
// upgrades its schema to version 49 and runs the project steps, in one exclusive transaction.
class DatabaseHelper {
public:
    static constexpr int versionSchema = 49;
    static QString nomFichier() { return QStringLiteral("zelvan_stock.db"); }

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
    // Drops the connection after a COMMIT that failed, so that the next `database` opens the
    // file anew and reads what the disk really holds (the log's recovery included).
    void rouvrirApresEchecCommit();
    // Re-creates the default enterprise and establishment, the permission catalogue and
    // the system roles inside the caller's transaction (reset of commercial data).
    void recreerSocleInitialApresReinitialisation(DatabaseExecutor& transaction);

    // Points the helper at other folders (tests); closes the current connection.
    void changerEmplacement(const DatabaseLocation& location);
    // How long a caller waits for the end of a maintenance before giving up.
    void setDelaiAttenteMaintenance(std::chrono::milliseconds delai) { m_delaiMaintenance = delai; }

    static const QString messageClesEtrangeres;
    static const QString messageMaintenance;

private:
    std::shared_ptr<DatabaseConnection> initDB();
    QString resoudreCheminBase();
    static void onConfigure(DatabaseConnection& connection);

    std::mutex m_mutex;
    std::condition_variable m_maintenanceTerminee;
    DatabaseLocation m_location;
    std::shared_ptr<DatabaseConnection> m_connection;
    std::shared_future<std::shared_ptr<DatabaseConnection>> m_ouvertureEnCours;
    std::thread::id m_threadOuverture{};
    bool m_enMaintenance = false;
    std::chrono::milliseconds m_delaiMaintenance{std::chrono::seconds(15)};
};

} // namespace zelvan
