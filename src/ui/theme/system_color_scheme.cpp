/*
 * Caches whether the system appearance is dark: probe sets the value at construction, and refresh
 * runs it again when the application object receives a ThemeChange event. `changed` is emitted
 * only when the answer differs from the cached one.
 */
#include "ui/theme/system_color_scheme.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QSettings>

namespace zelvan {

SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent), m_dark(probe()) {
    if (qApp) {
        qApp->installEventFilter(this);
    }
}

bool SystemColorScheme::probe() {
#ifdef Q_OS_WIN
    QSettings personnalisation(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    // A missing value counts as 1, so the result is light unless the registry says 0.
    return personnalisation.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
#else
    const QByteArray forced = qgetenv("ZELVAN_COLOR_SCHEME");
    if (forced == "dark") {
        return true;
    }
    if (forced == "light") {
        return false;
    }
    const QByteArray gtkTheme = qgetenv("GTK_THEME");
    if (gtkTheme.toLower().contains("dark")) {
        return true;
    }
    // The platform's palette as it was before the application set its own (the first
    // probe runs before the root view applies a scheme).
    static const bool platformDark =
        qApp ? QGuiApplication::palette().color(QPalette::Window).lightness() < 128 : false;
    // The static is set once, so later probes return the first palette's answer even after the
    // application changed its palette.
    return platformDark;
#endif
}

void SystemColorScheme::refresh() {
    // Drops a nested call made while probe is running.
    if (m_refreshing) {
        return;
    }
    m_refreshing = true;
    const bool dark = probe();
    m_refreshing = false;
    if (dark != m_dark) {
        // Stored before the signal, so a slot that calls isDark sees the new value.
        m_dark = dark;
        emit changed(dark);
    }
}

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ThemeChange) {
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zelvan
