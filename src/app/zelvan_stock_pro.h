#pragma once

#include "core/theme_mode.h"

#include <QMainWindow>
#include <functional>

class QStackedWidget;

namespace zelvan {

class AppSettingsService;
class Navigator;
class SystemColorScheme;

// The root view: the one main window with its title, its light and dark schemes from
// the seed colour, and the navigation stack whose every route sits inside the
// local-network binding. Theme and language changes redraw the open pages in place.
class ZelvanStockPro : public QMainWindow {
    Q_OBJECT
public:
    using RouteFactory = std::function<QWidget*()>;

    // `premiereRoute` builds the first page; empty gives an empty route.
    // `settings` gives the theme and language the window follows.
    explicit ZelvanStockPro(AppSettingsService& settings, RouteFactory premiereRoute = {},
                            QWidget* parent = nullptr);

    Navigator* navigator() const { return m_navigator; }
    // The scheme in force for `mode`, given whether the system is dark.
    static bool schemeSombre(ThemeMode mode, bool systemeSombre);
    bool schemeSombreActif() const { return m_sombre; }

    static QString titre() { return QStringLiteral("ZelVan Rozududu"); }

private:
    void appliquerTheme();

    QStackedWidget* m_stack;
    Navigator* m_navigator;
    SystemColorScheme* m_systeme;
    AppSettingsService& m_settings;
    bool m_sombre = false;
};

} // namespace zelvan
