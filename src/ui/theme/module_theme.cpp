/*
 * Turns the constants of ModuleTheme into the objects Qt needs: a palette, a style sheet and the
 * back arrow. The palette and the sheet are each built on first use by a private function and kept
 * in a static, so later calls return the same value and nothing rebuilds them at run time. The
 * arrow's bitmaps go through the global pixmap cache instead. The sheet finds its widgets by
 * object name, class and dynamic property, so those strings must match what the pages set.
 */
#include "ui/theme/module_theme.h"

#include "ui/theme/color_scheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

namespace zelvan {

// Drops the alpha byte: 0xFF0647C8 becomes "#0647c8". A translucent colour would come out opaque.
QString ModuleTheme::css(QRgb rgb) {
    return QColor::fromRgba(rgb).name(QColor::HexRgb);
}

QIcon ModuleTheme::backIcon() {
    // Drawn here rather than taken from the platform style, whose arrow is too small
    // and too dark for the blue title bar.
    QIcon icon;
    // The second bitmap lets QIcon pick a sharper one where more pixels are wanted, such as on a
    // high-density screen.
    for (const int size : {24, 48}) {
        // Every page's title bar has one: drawn once, then taken from the pixmap cache.
        const QString key = QStringLiteral("zelvan-back-arrow-%1").arg(size);
        QPixmap cached;
        // The cache may evict entries at any time, so a miss is normal and simply draws again. The
        // key carries the size, otherwise the 48 pass would find the 24 bitmap.
        if (QPixmapCache::find(key, &cached)) {
            icon.addPixmap(cached);
            continue;
        }
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgba(onTitleBar), size / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // Coordinates are on a 24-unit grid: at size 48, u is 2, the shaft runs from (38, 24) to
        // (10, 24) and the pen is 4 wide.
        const double u = size / 24.0;
        QPainterPath path;
        path.moveTo(19 * u, 12 * u);
        path.lineTo(5 * u, 12 * u);
        path.moveTo(11 * u, 6 * u);
        path.lineTo(5 * u, 12 * u);
        path.lineTo(11 * u, 18 * u);
        painter.drawPath(path);
        // Painting has to end before the pixmap is copied into the cache and the icon.
        painter.end();
        QPixmapCache::insert(key, pixmap);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPalette ModuleTheme::palette() {
    // The same fixed look for every page: made once.
    static const QPalette fixe = construirePalette();
    return fixe;
}

QPalette ModuleTheme::construirePalette() {
    // The scheme is a local copy; the brand colours replace its roles before toPalette(), so
    // whatever that derives from these roles starts from them.
    ColorScheme scheme = ColorScheme::fromSeed(ColorScheme::seedColor, false);
    scheme.primary = QColor::fromRgba(primary);
    scheme.onPrimary = QColor(Qt::white);
    scheme.error = QColor::fromRgba(error);
    scheme.surface = QColor::fromRgba(surface);
    scheme.onSurface = QColor::fromRgba(onSurface);
    scheme.onSurfaceVariant = QColor::fromRgba(onSurfaceVariant);
    scheme.outlineVariant = QColor::fromRgba(divider);
    QPalette p = scheme.toPalette();
    // Every role is set explicitly, so that a later application palette (dark mode) does
    // not leak into module pages through unset roles.
    p.setColor(QPalette::Window, QColor::fromRgba(pageBackground));
    p.setColor(QPalette::WindowText, QColor::fromRgba(onSurface));
    p.setColor(QPalette::Base, QColor::fromRgba(surface));
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(pageBackground));
    p.setColor(QPalette::Text, QColor::fromRgba(onSurface));
    p.setColor(QPalette::PlaceholderText, QColor::fromRgba(hint));
    p.setColor(QPalette::Button, QColor::fromRgba(surface));
    p.setColor(QPalette::ButtonText, QColor::fromRgba(primary));
    p.setColor(QPalette::BrightText, QColor(Qt::white));
    p.setColor(QPalette::Highlight, QColor::fromRgba(primary));
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    p.setColor(QPalette::Link, QColor::fromRgba(primary));
    p.setColor(QPalette::LinkVisited, QColor::fromRgba(primary));
    p.setColor(QPalette::ToolTipBase, QColor::fromRgba(onSurface));
    p.setColor(QPalette::ToolTipText, QColor(Qt::white));
    p.setColor(QPalette::Light, QColor(Qt::white));
    p.setColor(QPalette::Midlight, QColor::fromRgba(divider));
    p.setColor(QPalette::Mid, QColor::fromRgba(divider));
    p.setColor(QPalette::Dark, QColor::fromRgba(onSurfaceVariant));
    p.setColor(QPalette::Shadow, QColor::fromRgba(onSurface));
    // These must stay after the calls above: setColor without a group writes the active, inactive
    // and disabled groups alike, and would overwrite the disabled text colours.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(hint));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgba(hint));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgba(hint));
    return p;
}

QString ModuleTheme::styleSheet() {
    // One text for every page, so that it is composed once and each frame compares it cheaply.
    static const QString feuille = construireFeuille();
    return feuille;
}

QString ModuleTheme::construireFeuille() {
    const QString blue = css(primary);
    const QString red = css(error);
    // Held as text because the arg() overload that fills several markers in one call takes
    // strings; the integer sizes go in through calls of their own.
    const QString r = QString::number(radius);
    QString s;
    s += QStringLiteral("QWidget#module-title-bar { background: %1; }\n").arg(css(titleBarBackground));
    s += QStringLiteral("QLabel#module-title { color: %1; font-size: %2pt; font-weight: 800; }\n")
             .arg(css(onTitleBar))
             .arg(titlePointSize);
    s += QStringLiteral(
             "QWidget#module-title-bar QToolButton { color: %1; background: transparent; border: none;"
             " padding: 6px; }\n")
             .arg(css(onTitleBar));
    s += QStringLiteral("QWidget#module-title-bar QToolButton:hover { background: rgba(255,255,255,40);"
                        " border-radius: 8px; }\n");
    s += QStringLiteral("QWidget#module-body-area QLabel { color: %1; }\n").arg(css(onSurface));
    // Each arg() call fills the lowest-numbered markers left, so the order of the calls matters:
    // surface goes to %1, the width to %2, then blue and r to %3 and %4, giving "border: 1px solid
    // #0647c8; border-radius: 16px".
    s += QStringLiteral(
             "QFrame[moduleRole=\"card\"] { background: %1; border: %2px solid %3; border-radius: %4px; }\n")
             .arg(css(surface))
             .arg(borderWidth)
             .arg(blue, r);
    const QString fields =
        QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox, "
                       "QDateEdit");
    s += QStringLiteral("%1 { background: %2; color: %3; border: %4px solid %5; border-radius: %6px;"
                        " padding: 8px 12px; }\n")
             .arg(fields, css(surface), css(onSurface))
             .arg(borderWidth)
             .arg(blue, r);
    // The types are listed again because :focus has to be attached to each selector in the list; a
    // type added to `fields` needs adding here too.
    s += QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, "
                        "QDoubleSpinBox:focus, QComboBox:focus, QDateEdit:focus { border: %1px solid %2; }\n")
             .arg(focusBorderWidth)
             .arg(blue);
    // This selector weighs the same as the :focus one above, so coming later is what lets red win
    // over blue. Property selectors are evaluated when a widget is polished, so changing "error"
    // on a visible field needs a repolish to show.
    s += QStringLiteral("QLineEdit[error=\"true\"], QComboBox[error=\"true\"] { border: %1px solid %2; }\n")
             .arg(borderWidth)
             .arg(red);
    // More specific than both rules before it, so a field in error that has focus gets the thicker
    // border in red; without it the border would stay at 1px.
    s += QStringLiteral(
             "QLineEdit[error=\"true\"]:focus, QComboBox[error=\"true\"]:focus { border: %1px solid %2; }\n")
             .arg(focusBorderWidth)
             .arg(red);
    s += QStringLiteral("QWidget#module-body-area QPushButton { background: %1; color: white; border: none;"
                        " border-radius: %2px; padding: 10px 20px; }\n")
             .arg(blue, r);
    s += QStringLiteral("QWidget#module-body-area QPushButton:disabled { background: %1; color: %2; }\n")
             .arg(css(divider), css(hint));
    // The property makes this rule outweigh the plain QPushButton one, whose padding still applies
    // since it is not set here. %1 occurs twice and a single arg() fills both.
    s += QStringLiteral(
             "QWidget#module-body-area QPushButton[moduleRole=\"outlined\"] { background: transparent;"
             " color: %1; border: %2px solid %1; border-radius: %3px; }\n")
             .arg(blue)
             .arg(borderWidth)
             .arg(r);
    // Half of 56 is a radius of 28px, which turns a square button of floatingActionSize into a
    // disc. The selector is on the object name "module-fab", not on moduleRole.
    s += QStringLiteral("QWidget#module-body-area QAbstractButton#module-fab { background: %1; color: %2; "
                        "border: none; border-radius: %3px; }\n")
             .arg(css(floatingActionBackground), css(onFloatingAction))
             .arg(floatingActionSize / 2);
    s += QStringLiteral("QFrame[moduleRole=\"divider\"] { background: %1; border: none; max-height: 1px; }\n")
             .arg(css(divider));
    return s;
}

} // namespace zelvan
