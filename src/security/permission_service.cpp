/*
 * Reaches the `permissions` table on behalf of the role and account code. Seeding is handed to the
 * shared system authorisations, a code is resolved to its row id, and the full table is read into
 * objects. The first two run on the caller's executor and so join its transaction; the listing
 * takes its handle from the database helper.
 */
#include "security/permission_service.h"

#include "core/autorisations_systeme.h"
#include "core/database_helper.h"
#include "security/permission_exception.h"

namespace zelvan {

PermissionService::PermissionService(DatabaseHelper& databaseHelper) : m_db(databaseHelper) {}

void PermissionService::initialiserPermissionsSystemeAvecExecutor(DatabaseExecutor& executor) {
    AutorisationsSysteme::ecrirePermissions(executor);
}

qint64 PermissionService::exigerPermissionId(DatabaseExecutor& executor, const QString& code) {
    // Only the input is normalised, so " Utilisateurs.Voir " is looked up as "utilisateurs.voir".
    const auto id = executor.scalar(QStringLiteral("SELECT id FROM permissions WHERE code = ? LIMIT 1"),
                                    {code.trimmed().toLower()});
    if (!id)
        throw PermissionException();
    return id->toLongLong();
}

QList<Permission> PermissionService::listerPermissions() {
    QList<Permission> resultat;
    const auto lignes = m_db.database()->rawQuery(
        QStringLiteral("SELECT * FROM permissions ORDER BY module COLLATE NOCASE, action COLLATE NOCASE"));
    for (const auto& ligne : lignes)
        resultat.append(Permission::fromMap(ligne));
    return resultat;
}

} // namespace zelvan
