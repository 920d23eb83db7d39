/*
 * Derives a whole set of interface colours from one seed and maps them onto a QPalette. fromSeed()
 * takes the seed's hue and saturation, and tone() rebuilds each role at a chosen saturation and
 * lightness, from one table of tones for light and another for dark. The seed's own lightness and
 * alpha play no part, so seeds that differ just in those give the same scheme. toPalette() then
 * reads the finished roles, so it needs a scheme that has been filled.
 */
#include "ui/theme/color_scheme.h"

#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {
// A tone (0 black .. 100 white) of a hue at a given chroma, approximated in HSL.
QColor tone(const QColor& seed, double chroma, int toneValue) {
    // Qt reports a hue of -1 for a grey, which fromHslF() would reject, so it becomes 0.
    const double hue = std::max(0.0, static_cast<double>(seed.hslHueF()));
    return QColor::fromHslF(static_cast<float>(hue), static_cast<float>(std::clamp(chroma, 0.0, 1.0)),
                            static_cast<float>(toneValue / 100.0));
}
} // namespace

ColorScheme ColorScheme::fromSeed(QRgb seedRgb, bool dark) {
    const QColor seed = QColor::fromRgba(seedRgb);
    const double chroma = static_cast<double>(seed.hslSaturationF());
    const QColor neutralSeed = seed;
    // The tertiary hue lies a sixth of a turn (60 degrees) further round the wheel, and fmod wraps
    // it past 1.0: a hue of 0.9 gives about 0.07. The default seed, near 207 degrees, gives about
    // 267.
    const QColor tertiarySeed =
        QColor::fromHslF(std::fmod(std::max(0.0, static_cast<double>(seed.hslHueF())) + 1.0 / 6.0, 1.0),
                         static_cast<float>(chroma * 0.6), 0.5f);
    // A fixed red, independent of the seed, so that errors stay red under any brand colour.
    const QColor errorSeed = QColor::fromRgb(0xB3, 0x26, 0x1E);
    ColorScheme s;
    s.dark = dark;
    if (!dark) {
        // In the light table a filled role sits at tone 40 with its text at 100, which is white at
        // any saturation, and a container at 90 with its text at 10. Keep both tones of a pair far
        // apart when changing one, or the text loses contrast.
        s.primary = tone(seed, chroma * 0.9, 40);
        s.onPrimary = tone(seed, chroma, 100);
        s.primaryContainer = tone(seed, chroma, 90);
        s.onPrimaryContainer = tone(seed, chroma, 10);
        s.secondary = tone(seed, chroma * 0.25, 40);
        s.onSecondary = tone(seed, chroma * 0.25, 100);
        s.secondaryContainer = tone(seed, chroma * 0.3, 90);
        s.onSecondaryContainer = tone(seed, chroma * 0.3, 10);
        s.tertiary = tone(tertiarySeed, chroma * 0.5, 40);
        s.error = tone(errorSeed, errorSeed.hslSaturationF(), 40);
        s.onError = QColor(Qt::white);
        s.errorContainer = tone(errorSeed, errorSeed.hslSaturationF(), 90);
        s.onErrorContainer = tone(errorSeed, errorSeed.hslSaturationF(), 10);
        // Surfaces use a small fixed saturation instead of the seed's, so a vivid seed only tints
        // them. They darken in steps from the page (98) to the container (94) and the variant
        // (90).
        s.surface = tone(neutralSeed, 0.12, 98);
        s.onSurface = tone(neutralSeed, 0.08, 10);
        s.surfaceVariant = tone(neutralSeed, 0.12, 90);
        s.onSurfaceVariant = tone(neutralSeed, 0.1, 30);
        s.surfaceContainer = tone(neutralSeed, 0.12, 94);
        s.outline = tone(neutralSeed, 0.08, 50);
        s.outlineVariant = tone(neutralSeed, 0.08, 80);
    } else {
        // The dark table turns the pairs round: pale fills at 80 carry dark text at 20, and deep
        // containers at 30 carry pale text at 90.
        s.primary = tone(seed, chroma * 0.9, 80);
        s.onPrimary = tone(seed, chroma, 20);
        s.primaryContainer = tone(seed, chroma, 30);
        s.onPrimaryContainer = tone(seed, chroma, 90);
        s.secondary = tone(seed, chroma * 0.25, 80);
        s.onSecondary = tone(seed, chroma * 0.25, 20);
        s.secondaryContainer = tone(seed, chroma * 0.3, 30);
        s.onSecondaryContainer = tone(seed, chroma * 0.3, 90);
        s.tertiary = tone(tertiarySeed, chroma * 0.5, 80);
        s.error = tone(errorSeed, errorSeed.hslSaturationF(), 80);
        s.onError = tone(errorSeed, errorSeed.hslSaturationF(), 20);
        s.errorContainer = tone(errorSeed, errorSeed.hslSaturationF(), 30);
        s.onErrorContainer = tone(errorSeed, errorSeed.hslSaturationF(), 90);
        // Here raised surfaces get lighter instead of darker: 7, then 12, then 30.
        s.surface = tone(neutralSeed, 0.1, 7);
        s.onSurface = tone(neutralSeed, 0.06, 90);
        s.surfaceVariant = tone(neutralSeed, 0.1, 30);
        s.onSurfaceVariant = tone(neutralSeed, 0.1, 80);
        s.surfaceContainer = tone(neutralSeed, 0.1, 12);
        s.outline = tone(neutralSeed, 0.08, 60);
        s.outlineVariant = tone(neutralSeed, 0.08, 30);
    }
    return s;
}

QPalette ColorScheme::toPalette() const {
    QPalette p;
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, onSurface);
    // In light mode input fields are pure white, to stand out from the tone 98 window; in dark
    // mode they take the lighter container tone.
    p.setColor(QPalette::Base, dark ? surfaceContainer : QColor(Qt::white));
    p.setColor(QPalette::AlternateBase, surfaceContainer);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::PlaceholderText, onSurfaceVariant);
    p.setColor(QPalette::Button, surfaceContainer);
    p.setColor(QPalette::ButtonText, primary);
    p.setColor(QPalette::BrightText, error);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::Link, primary);
    // Tooltips swap the surface and its text colour, so they contrast with the window beneath.
    p.setColor(QPalette::ToolTipBase, onSurface);
    p.setColor(QPalette::ToolTipText, surface);
    p.setColor(QPalette::Light, surfaceContainer.lighter(120));
    p.setColor(QPalette::Midlight, surfaceVariant);
    p.setColor(QPalette::Mid, outlineVariant);
    p.setColor(QPalette::Dark, outline);
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 60));
    // The normal text colour at alpha 97 of 255, about 38 %. These entries must follow the ones
    // above, because setColor() without a group writes the disabled group too and would overwrite
    // them.
    const QColor disabled = QColor(onSurface.red(), onSurface.green(), onSurface.blue(), 97);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return p;
}

} // namespace zelvan
