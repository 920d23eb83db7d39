#include "sync_server/lan_server_database_helper.h"

#include "core/database_exception.h"
#include "sync_server/lan_server_schema.h"

#include <QDir>
#include <QFileInfo>

namespace zelvan {

namespace {

void ecrireVersion(DatabaseExecutor& db) {
    db.execute(
        QStringLiteral("INSERT OR REPLACE INTO server_metadata (key, value) VALUES ('schemaVersion', ?)"),
        {QString::number(LanServerSchema::version)});
}

void creerIndex(DatabaseExecutor& db, const QList<TableSchema>& tables) {
    for (const auto& table : tables)
        for (const auto& index : table.index)
            db.execute(index.instruction());
}

} // namespace

QString LanServerDatabaseHelper::pathIn(const QString& applicationSupportFolder) {
    return QDir(applicationSupportFolder).filePath(QStringLiteral("lan/") + fileName());
}

LanServerDatabaseHelper::LanServerDatabaseHelper(QString path) : m_path(std::move(path)) {}

void LanServerDatabaseHelper::creerSecurite(DatabaseExecutor& db) {
    for (const auto& table : LanServerSchema::securityTables())
        db.execute(LanServerSchema::createStatement(table));
    creerIndex(db, LanServerSchema::securityTables());
}

void LanServerDatabaseHelper::creer(DatabaseExecutor& db) {
    for (const auto& table : LanServerSchema::syncTables())
        db.execute(LanServerSchema::createStatement(table));
    creerSecurite(db);
    creerIndex(db, LanServerSchema::syncTables());
}

void LanServerDatabaseHelper::mettreAJour(DatabaseExecutor& db, int ancienne) {
    // Every earlier version lacks a part of the schema: the first ones the security tables,
    // the third the claim time, the fourth the claim secret. Each statement makes only what a
    // file lacks, so that one road brings any of them to the current version.
    if (ancienne >= LanServerSchema::version)
        return;
    creer(db);
    const SqlRows colonnes = db.rawQuery(QStringLiteral("PRAGMA table_info(lan_pairing_requests)"));
    QStringList noms;
    for (const auto& c : colonnes)
        noms << c.value(QStringLiteral("name")).toString();
    for (const char* colonne : {"claimedAtUtc", "claimSecretHash", "confirmationCode"}) {
        if (!noms.contains(QLatin1String(colonne)))
            db.execute(QStringLiteral("ALTER TABLE lan_pairing_requests ADD COLUMN %1 TEXT")
                           .arg(QLatin1String(colonne)));
    }
}

std::shared_ptr<DatabaseConnection> LanServerDatabaseHelper::database() {
    std::lock_guard verrou(m_mutex);
    if (m_connexion)
        return m_connexion;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    auto connexion = std::make_shared<DatabaseConnection>(m_path);
    connexion->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Run as a query: it answers the mode it set.
    const SqlRows mode = connexion->rawQuery(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (mode.isEmpty() ||
        mode.first().first().toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw DatabaseException(QStringLiteral("Journal WAL indisponible pour la base du serveur LAN."));
    connexion->execute(QStringLiteral("PRAGMA synchronous = FULL"));
    connexion->execute(QStringLiteral("PRAGMA busy_timeout = 10000"));
    // Every request authenticates its device by three indexed reads; with SQLite's default
    // cache of 2 MiB a shop of some thousand devices and their changes no longer fits, and
    // each read goes back to the file. 16 MiB keeps the credentials, devices and grants hot.
    connexion->execute(QStringLiteral("PRAGMA cache_size = -16384"));
    const int version =
        static_cast<int>(connexion->scalar(QStringLiteral("PRAGMA user_version"))->toLongLong());
    if (version < LanServerSchema::version) {
        connexion->transaction(
            [&](DatabaseExecutor& txn) {
                mettreAJour(txn, version);
                ecrireVersion(txn);
                txn.execute(QStringLiteral("PRAGMA user_version = %1").arg(LanServerSchema::version));
            },
            TransactionMode::Exclusive);
    }
    m_connexion = connexion;
    return m_connexion;
}

} // namespace zelvan
