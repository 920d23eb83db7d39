#pragma once

#include "core/database_connection.h"

#include <QString>
#include <memory>
#include <mutex>

namespace zelvan {

// Opens the principal device's server database "<application support>/lan/zelvan_lan_server.db",
// apart from the shop's database: foreign keys on, WAL, synchronous FULL and a 10 s busy wait on
// every open; creates its tables on a new file and brings an older file to the current version.
// Its statements run on the server database's own worker, never on the business one.
class LanServerDatabaseHelper {
public:
    static QString fileName() { return QStringLiteral("zelvan_lan_server.db"); }
    // "<folder>/lan/zelvan_lan_server.db".
    static QString pathIn(const QString& applicationSupportFolder);

    explicit LanServerDatabaseHelper(QString path);

    // The open connection; opens, creates or upgrades the file on the first call. A failed
    // opening is not kept: the next call tries again.
    std::shared_ptr<DatabaseConnection> database();
    QString path() const { return m_path; }

private:
    static void creer(DatabaseExecutor& db);
    static void creerSecurite(DatabaseExecutor& db);
    static void mettreAJour(DatabaseExecutor& db, int ancienne);

    QString m_path;
    std::mutex m_mutex;
    std::shared_ptr<DatabaseConnection> m_connexion;
};

} // namespace zelvan
