/*
 * Keeps the sign-in record as key-value settings, delegating the SQL to `SettingsStore`. A caller
 * with a transaction already open uses the executor variant; the other one opens its own and goes
 * through the same code.
 */
#include "security/sqlite_auth_session_store.h"

#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/horloge.h"
#include "core/settings_store.h"

namespace zelvan {

SqliteAuthSessionStore::SqliteAuthSessionStore(DatabaseHelper& databaseHelper, Horloge& horloge)
    : m_db(databaseHelper), m_horloge(horloge) {}

std::optional<QString> SqliteAuthSessionStore::lire(const QString& cle) {
    return SettingsStore::lire(*m_db.database(), cle);
}

void SqliteAuthSessionStore::enregistrerTout(const QList<QPair<QString, QString>>& valeurs) {
    m_db.database()->transaction([&](DatabaseExecutor& txn) { enregistrerToutAvecExecutor(txn, valeurs); });
}

void SqliteAuthSessionStore::enregistrerToutAvecExecutor(DatabaseExecutor& executor,
                                                         const QList<QPair<QString, QString>>& valeurs) {
    // The clock is read once, before the loop, so that entries saved together carry one identical
    // date even if writing them takes time.
    const QString maintenant = DateIso::local(m_horloge.maintenant());
    for (const auto& [cle, valeur] : valeurs) {
        SettingsStore::ecrire(executor, cle, valeur, maintenant);
    }
}

void SqliteAuthSessionStore::supprimerTout(const QStringList& cles) {
    // Runs on the database handle directly, outside the caller's transaction if there is one.
    SettingsStore::supprimer(*m_db.database(), cles);
}

} // namespace zelvan
