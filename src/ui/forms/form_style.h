#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace zelvan {

// The one look of the shared widgets: sizes, corner radius and the colour roles read
// from the widget's palette, so that the same widget follows the module theme inside
// the module frame and the ambient light or dark scheme elsewhere.
class FormStyle {
public:
    static constexpr int rayon = 16;
    static constexpr int hauteurControle = 48;
    static constexpr int espacement = 16;

    // The brand colours, fixed whatever the theme (splash, onboarding, sign-in decor).
    static QColor bleuMarque() { return QColor(0x06, 0x47, 0xC8); }
    static QColor rougeMarque() { return QColor(0xE8, 0x13, 0x24); }
    static QColor bleuPale() { return QColor(0xD5, 0xE2, 0xFA); }

    static QColor primaire(const QPalette& p) { return p.color(QPalette::Highlight); }
    static QColor surPrimaire(const QPalette& p) { return p.color(QPalette::HighlightedText); }
    // The scheme's error colour; the module palette keeps its bright text white, so a
    // near-white value means the brand red.
    static QColor erreur(const QPalette& p);
    static QColor surface(const QPalette& p) { return p.color(QPalette::Base); }
    static QColor texte(const QPalette& p) { return p.color(QPalette::Text); }
    static QColor texteSecondaire(const QPalette& p) { return p.color(QPalette::PlaceholderText); }
    static QColor separateur(const QPalette& p) { return p.color(QPalette::Mid); }
    static QColor desactive(const QPalette& p);

    // The palette a shared widget draws with. Inside the module frame it is the module
    // theme's (the frame's style sheet keeps palettes from reaching the widgets under it);
    // elsewhere the nearest palette set on the widget or an ancestor, else the ambient one.
    static QPalette palettePour(const QWidget* widget);

    // A font of `points` size from the application's font, with the given weight.
    static QFont police(qreal points, QFont::Weight poids = QFont::Normal);
    // Sets `widget`'s font to `points` and `poids`.
    static void appliquerPolice(QWidget* widget, qreal points, QFont::Weight poids = QFont::Normal);
    // Sets the text colour role of a label-like widget.
    static void appliquerCouleurTexte(QWidget* widget, const QColor& couleur);
};

} // namespace zelvan
