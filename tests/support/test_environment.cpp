#include "support/test_environment.h"

#include "core/app_settings_service.h"
#include "core/database_helper.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

namespace zelvan::test {

namespace {
QTemporaryDir& racine() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zelvan-tests-XXXXXX"));
    return dir;
}
} // namespace

QString nouveauDossierPourInstancePartagee() {
    const QString dossier = racine().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(dossier);
    DatabaseLocation location;
    location.applicationSupportFolder = dossier + QStringLiteral("/app");
    location.defaultFolder = dossier + QStringLiteral("/default");
    location.appData = std::optional<QString>{};
    DatabaseHelper::instance().changerEmplacement(location);
    AppSettingsService::instance().themeNotifier().setValue(ThemeMode::System);
    AppSettingsService::instance().languageNotifier().setValue(QStringLiteral("fr"));
    return dossier;
}

void isolerInstancePartagee() { nouveauDossierPourInstancePartagee(); }

} // namespace zelvan::test
