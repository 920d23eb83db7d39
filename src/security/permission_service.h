#pragma once

#include "core/database_executor.h"
#include "security/permission.h"

#include <QList>
#include <QString>

namespace zelvan {

class DatabaseHelper;

// Writes the permission catalogue, resolves a code to its row and lists every permission.
class PermissionService {
public:
    explicit PermissionService(DatabaseHelper& databaseHelper);

    // Inserts every catalogue entry, in catalogue order, keeping the rows that exist.
    static void initialiserPermissionsSystemeAvecExecutor(DatabaseExecutor& executor);
    // The id of the permission with this code (trimmed, lower-cased); throws
    // PermissionException when there is none.
    static qint64 exigerPermissionId(DatabaseExecutor& executor, const QString& code);
    // Every permission, by module then action, without regard to case.
    QList<Permission> listerPermissions();

private:
    DatabaseHelper& m_db;
};

} // namespace zelvan
