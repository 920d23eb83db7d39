/*
 * Draws the icons of product and stock pages as vector strokes. dessiner does the painting; pixmap
 * calls it on a transparent double-density image, and icone calls pixmap for a range of sizes and
 * gathers the results in one QIcon. The three share no state, so the colour has to be given again
 * whenever a theme change calls for a new image.
 */
#include "ui/theme/glyphes_stock.h"

#include <QPainter>
#include <QPainterPath>

namespace zelvan {

// Moves the origin to the corner of the zone and scales both axes independently, so only a square
// zone keeps the proportions. A glyph value without a case would draw nothing, yet the painter
// state would still be restored.
void GlyphesStock::dessiner(QPainter& p, const QRectF& zone, Glyphe glyphe, const QColor& couleur) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(zone.topLeft());
    p.scale(zone.width() / 24.0, zone.height() / 24.0);
    p.setPen(QPen(couleur, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Draws an arrow from `de` to its tip `a`, with two head strokes running back from the tip to
    // b1 and b2. It uses the pen in force, whose round caps blend the three lines at the tip.
    const auto fleche = [&](QPointF de, QPointF a, QPointF b1, QPointF b2) {
        p.drawLine(de, a);
        p.drawLine(a, b1);
        p.drawLine(a, b2);
    };
    switch (glyphe) {
    case Glyphe::Boite: {
        QPainterPath boite;
        boite.moveTo(12, 3);
        boite.lineTo(20.5, 7.5);
        boite.lineTo(20.5, 16.5);
        boite.lineTo(12, 21);
        boite.lineTo(3.5, 16.5);
        boite.lineTo(3.5, 7.5);
        boite.closeSubpath();
        p.drawPath(boite);
        // Three inner edges meeting at the centre turn the hexagon into a box seen from a corner.
        p.drawLine(QPointF(3.5, 7.5), QPointF(12, 12));
        p.drawLine(QPointF(20.5, 7.5), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(12, 21));
        break;
    }
    case Glyphe::Avertissement: {
        QPainterPath triangle;
        triangle.moveTo(12, 3.5);
        triangle.lineTo(21.5, 20);
        triangle.lineTo(2.5, 20);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        // The brush is set only after the triangle, which must stay hollow. The pen still outlines
        // the dot, so a radius of 0.7 gives a mark about 3.4 units across.
        p.setBrush(couleur);
        p.drawEllipse(QPointF(12, 17), 0.7, 0.7);
        break;
    }
    case Glyphe::Erreur:
        p.setBrush(couleur);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        // The sign on the solid disc is white whatever the glyph colour, so it disappears if that
        // colour is itself white or very light.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.8));
        break;
    case Glyphe::Corbeille:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 4));
        p.drawLine(QPointF(10, 4), QPointF(14, 4));
        p.drawLine(QPointF(14, 4), QPointF(14.5, 6.5));
        p.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case Glyphe::Crayon: {
        QPainterPath crayon;
        crayon.moveTo(4, 20);
        crayon.lineTo(5, 15.5);
        crayon.lineTo(15.5, 5);
        crayon.lineTo(19, 8.5);
        crayon.lineTo(8.5, 19);
        crayon.closeSubpath();
        p.drawPath(crayon);
        p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
        break;
    }
    case Glyphe::Scanner:
        p.drawLine(QPointF(3, 8), QPointF(3, 4));
        p.drawLine(QPointF(3, 4), QPointF(7, 4));
        p.drawLine(QPointF(17, 4), QPointF(21, 4));
        p.drawLine(QPointF(21, 4), QPointF(21, 8));
        p.drawLine(QPointF(3, 16), QPointF(3, 20));
        p.drawLine(QPointF(3, 20), QPointF(7, 20));
        p.drawLine(QPointF(17, 20), QPointF(21, 20));
        p.drawLine(QPointF(21, 20), QPointF(21, 16));
        // The gaps between the bars are 3, 2.5 and 3.5 units, uneven like those of a barcode.
        for (const qreal x : {7.0, 10.0, 12.5, 16.0}) {
            p.drawLine(QPointF(x, 8), QPointF(x, 16));
        }
        break;
    case Glyphe::Generer:
        p.drawLine(QPointF(5, 19), QPointF(15, 9));
        p.drawLine(QPointF(16.5, 3.5), QPointF(16.5, 7.5));
        p.drawLine(QPointF(14.5, 5.5), QPointF(18.5, 5.5));
        p.drawLine(QPointF(19.5, 10.5), QPointF(19.5, 13.5));
        p.drawLine(QPointF(18, 12), QPointF(21, 12));
        p.drawLine(QPointF(9, 4), QPointF(9, 7));
        p.drawLine(QPointF(7.5, 5.5), QPointF(10.5, 5.5));
        break;
    case Glyphe::Verifier:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(8, 12.5), QPointF(11, 15.5));
        p.drawLine(QPointF(11, 15.5), QPointF(16.5, 9));
        break;
    case Glyphe::Copier:
        p.drawRoundedRect(QRectF(8.5, 8.5, 11.5, 12), 2, 2);
        // Nothing is filled, so the front sheet cannot hide the one behind. The rear sheet is
        // therefore drawn as an open line that stops at its two visible ends instead of as a full
        // rectangle.
        p.drawLine(QPointF(5, 15.5), QPointF(4.5, 15.5));
        p.drawLine(QPointF(4.5, 15.5), QPointF(4.5, 4.5));
        p.drawLine(QPointF(4.5, 4.5), QPointF(15.5, 4.5));
        p.drawLine(QPointF(15.5, 4.5), QPointF(15.5, 5));
        break;
    case Glyphe::Image:
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
        p.drawEllipse(QPointF(9, 9.5), 1.6, 1.6);
        p.drawLine(QPointF(4, 17.5), QPointF(10, 12));
        p.drawLine(QPointF(10, 12), QPointF(13.5, 15));
        p.drawLine(QPointF(13.5, 15), QPointF(16, 13));
        p.drawLine(QPointF(16, 13), QPointF(20, 16.5));
        break;
    case Glyphe::FlecheEntree:
        // The entry arrow points to the lower left and the exit arrow to the upper right, along
        // the same diagonal with the ends swapped.
        fleche(QPointF(18, 6), QPointF(6, 18), QPointF(6, 10.5), QPointF(13.5, 18));
        break;
    case Glyphe::FlecheSortie:
        fleche(QPointF(6, 18), QPointF(18, 6), QPointF(10.5, 6), QPointF(18, 13.5));
        break;
    case Glyphe::FlecheDouble:
        // The upper arrow points left and the lower one right, 8 units apart so that their heads
        // do not touch.
        fleche(QPointF(20, 8), QPointF(4, 8), QPointF(7.5, 4.5), QPointF(7.5, 11.5));
        fleche(QPointF(4, 16), QPointF(20, 16), QPointF(16.5, 12.5), QPointF(16.5, 19.5));
        break;
    case Glyphe::Plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyphe::Menu:
        p.setBrush(couleur);
        // This menu is three stacked dots, not bars. With the 2 unit outline added to the radius
        // of 1.1, each is about 4.2 units across.
        for (const qreal y : {6.0, 12.0, 18.0}) {
            p.drawEllipse(QPointF(12, y), 1.1, 1.1);
        }
        break;
    }
    p.restore();
}

// `cote` is a logical size: 24 gives a bitmap of 48 by 48 pixels that is still laid out as 24 by
// 24.
QPixmap GlyphesStock::pixmap(Glyphe glyphe, const QColor& couleur, int cote) {
    QPixmap pix(cote * 2, cote * 2);
    // The ratio must be set before the painter opens, since the zone below is given in logical
    // units. Without it the glyph would fill only the top left quarter of the bitmap.
    pix.setDevicePixelRatio(2.0);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    dessiner(p, QRectF(0, 0, cote, cote), glyphe, couleur);
    return pix;
}

// The sizes are logical, so the bitmaps run from 32 to 96 pixels. Having several lets QIcon pick a
// close one and keeps the strokes crisper than scaling a single image.
QIcon GlyphesStock::icone(Glyphe glyphe, const QColor& couleur) {
    QIcon icone;
    for (const int cote : {16, 20, 24, 32, 48}) {
        icone.addPixmap(pixmap(glyphe, couleur, cote));
    }
    return icone;
}

} // namespace zelvan
