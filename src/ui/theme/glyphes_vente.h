#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

namespace zelvan {

// The glyphs of the sale and register pages (receipt, padlocks, money in and out, lots),
// drawn with the painter on a 24 by 24 grid like the other glyphs, in any colour and size.
class GlyphesVente {
public:
    enum class Glyphe {
        Recu,
        CadenasOuvert,
        CadenasFerme,
        FlecheEntree,
        FlecheSortie,
        Portefeuille,
        Couches,
        Interdit,
        Annuler,
        Attention,
        Billets,
        Caisse,
        Historique,
        Information,
        Calendrier,
        Personne,
    };

    static void dessiner(QPainter& painter, const QRectF& zone, Glyphe glyphe, const QColor& couleur);
    static QIcon icone(Glyphe glyphe, const QColor& couleur);
    static QPixmap pixmap(Glyphe glyphe, const QColor& couleur, int cote, qreal ratio = 2.0);
    // The glyph on a round disc of `fond` (the leading badge of a list card).
    static QPixmap pastille(Glyphe glyphe, const QColor& couleur, const QColor& fond, int cote, qreal ratio = 2.0);
};

} // namespace zelvan
