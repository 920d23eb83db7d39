#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

namespace zelvan {

// The glyphs of the product and stock pages (a stock box, warning and error signs, a bin,
// the code actions, the movement arrows), drawn on the 24 by 24 grid of the other glyphs.
class GlyphesStock {
public:
    enum class Glyphe {
        Boite,
        Avertissement,
        Erreur,
        Corbeille,
        Crayon,
        Scanner,
        Generer,
        Verifier,
        Copier,
        Image,
        FlecheEntree,
        FlecheSortie,
        FlecheDouble,
        Plus,
        Menu,
    };

    static void dessiner(QPainter& painter, const QRectF& zone, Glyphe glyphe, const QColor& couleur);
    static QIcon icone(Glyphe glyphe, const QColor& couleur);
    static QPixmap pixmap(Glyphe glyphe, const QColor& couleur, int cote);
};

} // namespace zelvan
