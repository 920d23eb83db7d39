/*
 * Draws the icons of sales and register pages, as icons, pixmaps or round badges. Every route ends
 * in dessiner, which fits the glyph into a centred square. Icons go through a private QIconEngine
 * that keeps only the glyph and its colour and repaints on demand, so they stay sharp at whatever
 * size is asked; pixmap and pastille instead render once, at a fixed size and pixel ratio.
 */
#include "ui/theme/glyphes_vente.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace zelvan {

namespace {

// Lets QIcon draw the glyph live instead of choosing among stored bitmaps. The glyph and colour
// are fixed at construction, so a new theme colour needs a new icon.
class MoteurGlypheVente : public QIconEngine {
public:
    MoteurGlypheVente(GlyphesVente::Glyphe glyphe, const QColor& couleur) : m_glyphe(glyphe), m_couleur(couleur) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = m_couleur;
        if (mode == QIcon::Disabled) {
            // This replaces the alpha of the colour instead of multiplying it, so an already
            // translucent colour also ends at 0.38. The other modes, and the on and off states,
            // look the same.
            c.setAlphaF(0.38);
        }
        GlyphesVente::dessiner(*painter, rect, m_glyphe, c);
    }
    // Goes through paint so that a bitmap gets the same disabled fade as direct drawing. A new
    // pixmap has undefined content, hence the transparent fill first.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // QIcon calls this when a shared icon needs its own engine, and the caller owns the result.
    QIconEngine* clone() const override { return new MoteurGlypheVente(m_glyphe, m_couleur); }

private:
    GlyphesVente::Glyphe m_glyphe;
    QColor m_couleur;
};

// Draws the body, the shackle and a keyhole dot, using the pen already set by dessiner.
void cadenas(QPainter& p, const QColor& couleur, bool ouvert) {
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
    if (ouvert) {
        // The open shackle sits one unit higher, starts at 20 degrees and has only its left leg,
        // so its right end hangs free. The closed one is a full half circle with two legs reaching
        // the body at y = 10.5.
        p.drawArc(QRectF(8, 2.5, 8, 10), 20 * 16, 160 * 16);
        p.drawLine(QPointF(8, 7.5), QPointF(8, 10.5));
    } else {
        p.drawArc(QRectF(8, 3.5, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
    }
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 15.5), 0.9, 0.9);
    // Puts back the hollow brush that dessiner set, so shapes drawn after the padlock would not
    // come out filled.
    p.setBrush(Qt::NoBrush);
}

} // namespace

// Unlike a plain stretch to the zone, one scale serves both axes, so the glyph is never distorted.
// Pen and brush changes made by the cases end with the restore.
void GlyphesVente::dessiner(QPainter& p, const QRectF& zone, Glyphe glyphe, const QColor& couleur) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // In a zone 40 wide and 24 high at the origin, the side is 24 and the drawing starts at (8,
    // 0), leaving 8 units free on the left and right.
    const qreal cote = qMin(zone.width(), zone.height());
    p.translate(zone.center().x() - cote / 2, zone.center().y() - cote / 2);
    p.scale(cote / 24.0, cote / 24.0);
    p.setPen(QPen(couleur, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);

    switch (glyphe) {
    case Glyphe::Recu: {
        QPainterPath bord;
        bord.moveTo(5, 3);
        bord.lineTo(19, 3);
        bord.lineTo(19, 21);
        // From here the bottom edge alternates between y = 19.5 and y = 21, which gives the torn
        // edge of a receipt.
        bord.lineTo(16.5, 19.5);
        bord.lineTo(14, 21);
        bord.lineTo(12, 19.5);
        bord.lineTo(10, 21);
        bord.lineTo(7.5, 19.5);
        bord.lineTo(5, 21);
        bord.closeSubpath();
        p.drawPath(bord);
        p.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
        p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        p.drawLine(QPointF(8.5, 16), QPointF(12.5, 16));
        break;
    }
    case Glyphe::CadenasOuvert:
        cadenas(p, couleur, true);
        break;
    case Glyphe::CadenasFerme:
        cadenas(p, couleur, false);
        break;
    case Glyphe::FlecheEntree:
        p.drawLine(QPointF(12, 3), QPointF(12, 17));
        p.drawLine(QPointF(6.5, 11.5), QPointF(12, 17));
        p.drawLine(QPointF(17.5, 11.5), QPointF(12, 17));
        p.drawLine(QPointF(5, 21), QPointF(19, 21));
        break;
    case Glyphe::FlecheSortie:
        p.drawLine(QPointF(12, 21), QPointF(12, 7));
        p.drawLine(QPointF(6.5, 12.5), QPointF(12, 7));
        p.drawLine(QPointF(17.5, 12.5), QPointF(12, 7));
        p.drawLine(QPointF(5, 3), QPointF(19, 3));
        break;
    case Glyphe::Portefeuille:
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2.5, 2.5);
        p.drawLine(QPointF(5, 6), QPointF(16, 3));
        p.drawRoundedRect(QRectF(14, 10.5, 7, 5), 1.5, 1.5);
        p.setBrush(couleur);
        p.drawEllipse(QPointF(17, 13), 0.8, 0.8);
        break;
    case Glyphe::Couches: {
        QPainterPath haut;
        haut.moveTo(12, 3);
        haut.lineTo(21, 8);
        haut.lineTo(12, 13);
        haut.lineTo(3, 8);
        haut.closeSubpath();
        p.drawPath(haut);
        // The two lower layers are open V shapes, because no fill would hide the parts of a full
        // diamond lying under the layer above.
        QPainterPath milieu;
        milieu.moveTo(3, 12);
        milieu.lineTo(12, 17);
        milieu.lineTo(21, 12);
        p.drawPath(milieu);
        QPainterPath bas;
        bas.moveTo(3, 16);
        bas.lineTo(12, 21);
        bas.lineTo(21, 16);
        p.drawPath(bas);
        break;
    }
    case Glyphe::Interdit:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The ends lie on the ring: at 45 degrees a radius of 9 moves about 6.4 along each axis,
        // and 12 minus or plus 6.4 gives 5.6 and 18.4.
        p.drawLine(QPointF(5.6, 18.4), QPointF(18.4, 5.6));
        break;
    case Glyphe::Annuler:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        break;
    case Glyphe::Attention: {
        QPainterPath triangle;
        triangle.moveTo(12, 3);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        p.setBrush(couleur);
        p.drawEllipse(QPointF(12, 17.3), 0.9, 0.9);
        break;
    }
    case Glyphe::Billets:
        p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        // These lines have no length and rely on the round pen cap to appear as dots in two
        // opposite corners of the note.
        p.drawLine(QPointF(5.5, 9), QPointF(5.5, 9));
        p.drawLine(QPointF(18.5, 15), QPointF(18.5, 15));
        break;
    case Glyphe::Caisse:
        p.drawRoundedRect(QRectF(3, 12, 18, 9), 2, 2);
        p.drawRect(QRectF(6, 3, 9, 6));
        p.drawLine(QPointF(10.5, 9), QPointF(10.5, 12));
        p.drawLine(QPointF(7, 16.5), QPointF(17, 16.5));
        break;
    case Glyphe::Historique: {
        // The sweep runs clockwise from 200 degrees over 330, leaving a 30 degree gap in the ring.
        p.drawArc(QRectF(3.5, 3.5, 17, 17), 200 * 16, -330 * 16);
        p.drawLine(QPointF(2.5, 7), QPointF(4.2, 10.5));
        p.drawLine(QPointF(4.2, 10.5), QPointF(7.8, 9.2));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15, 14));
        break;
    }
    case Glyphe::Information:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.setBrush(couleur);
        p.drawEllipse(QPointF(12, 7.7), 0.9, 0.9);
        break;
    case Glyphe::Calendrier:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        break;
    case Glyphe::Personne:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        // Only the top half of the ellipse is drawn, from y = 14 down to 21, so the shoulders stay
        // on the grid although the rectangle extends to 28.
        p.drawArc(QRectF(4.5, 14, 15, 14), 0, 180 * 16);
        break;
    }
    p.restore();
}

// QIcon takes ownership of the engine and deletes it, so it must not be freed or kept here.
QIcon GlyphesVente::icone(Glyphe glyphe, const QColor& couleur) { return QIcon(new MoteurGlypheVente(glyphe, couleur)); }

QPixmap GlyphesVente::pixmap(Glyphe glyphe, const QColor& couleur, int cote, qreal ratio) {
    // The bitmap holds `cote` times `ratio` pixels, rounded to whole ones: 20 at a ratio of 1.5
    // gives 30. Drawing below stays in logical units.
    QPixmap pm(QSize(cote, cote) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    dessiner(p, QRectF(0, 0, cote, cote), glyphe, couleur);
    return pm;
}

// Paints the disc first and the glyph over it on the same painter. dessiner sets its own pen and
// brush, so the disc settings do not reach the glyph.
QPixmap GlyphesVente::pastille(Glyphe glyphe, const QColor& couleur, const QColor& fond, int cote, qreal ratio) {
    QPixmap pm(QSize(cote, cote) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a pen the disc ends exactly at the edge of the pixmap; an outline would be cut off
    // there.
    p.setPen(Qt::NoPen);
    p.setBrush(fond);
    p.drawEllipse(QRectF(0, 0, cote, cote));
    // The glyph takes 55 % of the side and is centred: a badge of 40 holds a glyph of 22 with
    // margins of 9, well inside the disc.
    const qreal interieur = cote * 0.55;
    dessiner(p, QRectF((cote - interieur) / 2, (cote - interieur) / 2, interieur, interieur), glyphe, couleur);
    return pm;
}

} // namespace zelvan
