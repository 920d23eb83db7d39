#pragma once

#include "core/language_notifier.h"
#include "core/theme_mode_notifier.h"

#include <QString>
#include <optional>

namespace zelvan {

class DatabaseHelper;

// The settings kept as text under text keys in `parametres`, with the theme and
// language notifiers that the root view follows.
class AppSettingsService {
public:
    static AppSettingsService& instance();
    // Built over a given helper (tests); the shared instance uses DatabaseHelper::instance().
    explicit AppSettingsService(DatabaseHelper& databaseHelper);

    // The stored text of the key, unchanged, or nothing when the key has no row.
    std::optional<QString> lire(const QString& cle);

    void chargerTheme();
    void chargerLangue();

    ThemeModeNotifier& themeNotifier() { return m_theme; }
    LanguageNotifier& languageNotifier() { return m_langue; }

    // The readings of start-up: exact, case-sensitive matches only.
    static ThemeMode themeDepuisValeur(const std::optional<QString>& valeur);
    static QString langueDepuisValeur(const std::optional<QString>& valeur);

    DatabaseHelper& databaseHelper() { return m_db; }

private:
    DatabaseHelper& m_db;
    ThemeModeNotifier m_theme;
    LanguageNotifier m_langue;
};

} // namespace zelvan
