#include "core/application_start.h"

#include "core/app_settings_service.h"
#include "core/database_exception.h"

#include <sqlite3.h>

namespace zelvan {

void ApplicationStart::initialiserSQLiteDesktop() {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (db) {
        sqlite3_close_v2(db);
    }
    if (rc != SQLITE_OK) {
        throw DatabaseException(QStringLiteral("Le moteur SQLite ne peut pas être chargé."), rc);
    }
}

void ApplicationStart::preparer(AppSettingsService& settings) {
    initialiserSQLiteDesktop();
    settings.chargerTheme();
    settings.chargerLangue();
}

} // namespace zelvan
