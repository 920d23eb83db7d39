#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

namespace zelvan {

// The brand's light look of module pages. Module pages keep it whatever theme mode the
// application is in, so every colour, size and radius of that look is defined here once.
struct ModuleTheme {
    // Colours
    static constexpr QRgb primary = 0xFF0647C8; // brand blue
    static constexpr QRgb error = 0xFFE81324;   // brand red
    static constexpr QRgb surface = 0xFFFFFFFF;
    static constexpr QRgb onSurface = 0xFF1F2937;        // text on surfaces, body and display text
    static constexpr QRgb onSurfaceVariant = 0xFF4B5563; // secondary text, field labels
    static constexpr QRgb hint = 0xFF6B7280;
    static constexpr QRgb pageBackground = 0xFFF7F9FD;
    static constexpr QRgb titleBarBackground = 0xFF0647C8;
    static constexpr QRgb onTitleBar = 0xFFFFFFFF;
    static constexpr QRgb floatingActionBackground = 0xFFE81324;
    static constexpr QRgb onFloatingAction = 0xFFFFFFFF;
    static constexpr QRgb divider = 0xFFD5E2FA;
    static constexpr QRgb success = 0xFF15803D;
    static constexpr QRgb information = 0xFF1565C0; // information bars and marks
    static constexpr QRgb warning = 0xFFE65100;     // warning bars and marks (orange)

    // Sizes (logical pixels) and type sizes (points)
    static constexpr int titleBarHeight = 54;
    static constexpr int titlePointSize = 20;
    static constexpr int radius = 16;
    static constexpr int borderWidth = 1;
    static constexpr int focusBorderWidth = 2;
    static constexpr int floatingActionSize = 56;
    static constexpr int pagePadding = 16;

    // The light palette of module pages: the ambient scheme's light roles with the
    // brand colours in place of the generated ones.
    static QPalette palette();
    // The style sheet that dresses a module page's cards, fields, buttons and dividers.
    // Widgets opt into the card, outlined-button and divider looks through the dynamic
    // property "moduleRole" ("card", "outlined", "divider", "fab").
    static QString styleSheet();

    // The back arrow of the title bar, white.
    static QIcon backIcon();

    static QString css(QRgb rgb);

private:
    static QPalette construirePalette();
    static QString construireFeuille();
};

} // namespace zelvan
