#include "app/zelvan_stock_pro.h"

#include "core/app_settings_service.h"
#include "lan/ui/lan_application_binding.h"
#include "ui/navigator.h"
#include "ui/theme/color_scheme.h"
#include "ui/theme/system_color_scheme.h"

#include <QApplication>
#include <QLocale>
#include <QStackedWidget>

namespace zelvan {

ZelvanStockPro::ZelvanStockPro(AppSettingsService& settings, RouteFactory premiereRoute, QWidget* parent)
    : QMainWindow(parent), m_stack(new QStackedWidget(this)), m_systeme(new SystemColorScheme(this)),
      m_settings(settings) {
    setObjectName(QStringLiteral("zelvan-stock-pro"));
    setWindowTitle(titre());
    setCentralWidget(m_stack);
    m_navigator = new Navigator(
        m_stack, [](QWidget* content) { return new LanApplicationBinding(content); }, this);

    connect(&settings.themeNotifier(), &ThemeModeNotifier::changed, this, [this] { appliquerTheme(); });
    connect(m_systeme, &SystemColorScheme::changed, this, [this] { appliquerTheme(); });
    connect(&settings.languageNotifier(), &LanguageNotifier::changed, this, [](const QString& langue) {
        // Standard dialogs and pickers follow the application's language.
        QLocale::setDefault(QLocale(langue == QLatin1String("en") ? QLocale::English : QLocale::French));
    });
    QLocale::setDefault(QLocale(
        settings.languageNotifier().value() == QLatin1String("en") ? QLocale::English : QLocale::French));
    appliquerTheme();

    m_navigator->push(premiereRoute ? premiereRoute() : nullptr);
    resize(1280, 800);
    setMinimumSize(800, 600);
}

bool ZelvanStockPro::schemeSombre(ThemeMode mode, bool systemeSombre) {
    switch (mode) {
    case ThemeMode::Light:
        return false;
    case ThemeMode::Dark:
        return true;
    case ThemeMode::System:
        break;
    }
    return systemeSombre;
}

void ZelvanStockPro::appliquerTheme() {
    m_sombre = schemeSombre(m_settings.themeNotifier().value(), m_systeme->isDark());
    const ColorScheme scheme = ColorScheme::fromSeed(ColorScheme::seedColor, m_sombre);
    QApplication::setPalette(scheme.toPalette());
}

} // namespace zelvan
