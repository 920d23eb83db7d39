#include "security/permission_service.h"

#include "core/database_helper.h"
#include "security/permission_exception.h"
#include "security/permissions_application.h"

namespace zelvan {

PermissionService::PermissionService(DatabaseHelper& databaseHelper) : m_db(databaseHelper) {}

void PermissionService::initialiserPermissionsSystemeAvecExecutor(DatabaseExecutor& executor) {
    // One statement for the whole catalogue: this runs at every sign-in, where one
    // statement per entry would cost more than everything else the sign-in does.
    const auto& catalogue = PermissionsApplication::catalogue();
    if (catalogue.isEmpty())
        return;
    QStringList lignes;
    QVariantList arguments;
    lignes.reserve(catalogue.size());
    arguments.reserve(catalogue.size() * 4);
    for (const auto& entree : catalogue) {
        lignes << QStringLiteral("(?, ?, ?, ?)");
        arguments << entree.code << entree.module << entree.action << entree.description;
    }
    executor.rawInsert(
        QStringLiteral("INSERT OR IGNORE INTO permissions (code, module, action, description) VALUES ") +
            lignes.join(QStringLiteral(", ")),
        arguments);
}

qint64 PermissionService::exigerPermissionId(DatabaseExecutor& executor, const QString& code) {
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
