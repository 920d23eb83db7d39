#include "core/app_settings_service.h"

#include "core/database_helper.h"

namespace zelvan {

AppSettingsService& AppSettingsService::instance() {
    static AppSettingsService service(DatabaseHelper::instance());
    return service;
}

AppSettingsService::AppSettingsService(DatabaseHelper& databaseHelper) : m_db(databaseHelper) {}

std::optional<QString> AppSettingsService::lire(const QString& cle) {
    const auto valeur =
        m_db.database()->scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ? LIMIT 1"), {cle});
    if (!valeur || valeur->isNull()) {
        return std::nullopt;
    }
    return valeur->toString();
}

ThemeMode AppSettingsService::themeDepuisValeur(const std::optional<QString>& valeur) {
    if (valeur == QStringLiteral("clair")) {
        return ThemeMode::Light;
    }
    if (valeur == QStringLiteral("sombre")) {
        return ThemeMode::Dark;
    }
    return ThemeMode::System;
}

QString AppSettingsService::langueDepuisValeur(const std::optional<QString>& valeur) {
    if (valeur == QStringLiteral("fr") || valeur == QStringLiteral("en")) {
        return *valeur;
    }
    return QStringLiteral("fr");
}

void AppSettingsService::chargerTheme() { m_theme.setValue(themeDepuisValeur(lire(QStringLiteral("apparence.theme")))); }

void AppSettingsService::chargerLangue() {
    m_langue.setValue(langueDepuisValeur(lire(QStringLiteral("apparence.langue"))));
}

} // namespace zelvan
