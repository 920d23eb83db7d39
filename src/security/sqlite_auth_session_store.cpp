#include "security/sqlite_auth_session_store.h"

#include "core/database_helper.h"
#include "core/date_iso.h"

namespace zelvan {

SqliteAuthSessionStore::SqliteAuthSessionStore(DatabaseHelper& databaseHelper) : m_db(databaseHelper) {}

std::optional<QString> SqliteAuthSessionStore::lire(const QString& cle) {
    const auto valeur =
        m_db.database()->scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ? LIMIT 1"), {cle});
    if (!valeur)
        return std::nullopt;
    return valeur->toString();
}

void SqliteAuthSessionStore::enregistrerTout(const QList<QPair<QString, QString>>& valeurs) {
    m_db.database()->transaction([&](DatabaseExecutor& txn) { enregistrerToutAvecExecutor(txn, valeurs); });
}

void SqliteAuthSessionStore::enregistrerToutAvecExecutor(DatabaseExecutor& executor,
                                                         const QList<QPair<QString, QString>>& valeurs) {
    const QString maintenant = DateIso::maintenantLocal();
    for (const auto& [cle, valeur] : valeurs) {
        executor.rawInsert(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) "
                                          "VALUES (?, ?, ?)"),
                           {cle, valeur, maintenant});
    }
}

void SqliteAuthSessionStore::supprimerTout(const QStringList& cles) {
    if (cles.isEmpty())
        return;
    QStringList marques;
    QVariantList arguments;
    for (const QString& cle : cles) {
        marques << QStringLiteral("?");
        arguments << cle;
    }
    m_db.database()->rawDelete(
        QStringLiteral("DELETE FROM parametres WHERE cle IN (%1)").arg(marques.join(QStringLiteral(", "))),
        arguments);
}

} // namespace zelvan
