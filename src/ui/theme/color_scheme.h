#pragma once

#include <QColor>
#include <QPalette>

namespace zelvan {

// A light or dark colour scheme generated from one seed colour, in the spirit of
// Material 3 tonal palettes: roles take tones of the seed's hue at fixed lightness.
struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor surfaceContainer;
    QColor outline;
    QColor outlineVariant;
    bool dark = false;

    static constexpr QRgb seedColor = 0xFF2196F3;
    static ColorScheme fromSeed(QRgb seed, bool dark);
    QPalette toPalette() const;
};

} // namespace zelvan
