/*
 * Draws each icon as strokes and fills in a 24 by 24 coordinate system that is scaled to the
 * target zone, so one set of numbers serves all sizes. dessiner does the drawing; pixmap calls it
 * once on a bitmap, while icone wraps the glyph and its colour in an icon engine that calls it
 * again whenever Qt needs the icon at some size. The colour is fixed when the icon is made, so a
 * new colour needs a new icon.
 */
#include "ui/theme/icones.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace zelvan {

namespace {

// Holds no bitmap: Qt passes the wanted rectangle and mode, and the glyph is drawn afresh at that
// size.
class MoteurIcone : public QIconEngine {
public:
    MoteurIcone(Icones::Icone icone, const QColor& couleur) : m_icone(icone), m_couleur(couleur) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = m_couleur;
        // The 0.38 replaces the colour's own alpha rather than multiplying it. The other modes and
        // the on/off state look the same as the normal icon.
        if (mode == QIcon::Disabled) {
            c.setAlphaF(0.38);
        }
        Icones::dessiner(*painter, rect, m_icone, c);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new QPixmap has undefined content, so it must be cleared before drawing with partial
        // coverage.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // Qt calls this when a shared QIcon has to detach; the caller owns the new engine.
    QIconEngine* clone() const override { return new MoteurIcone(m_icone, m_couleur); }

private:
    Icones::Icone m_icone;
    QColor m_couleur;
};

} // namespace

void Icones::dessiner(QPainter& p, const QRectF& zone, Icone icone, const QColor& couleur) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The largest centred square of the zone is used, so the glyph is never stretched. A 48 by 32
    // zone at the origin gives cote 32, an offset of (8, 0) and a scale of 1.33, which also turns
    // the 2-unit pen into about 2.7 units of the caller's.
    const qreal cote = qMin(zone.width(), zone.height());
    p.translate(zone.center().x() - cote / 2, zone.center().y() - cote / 2);
    p.scale(cote / 24.0, cote / 24.0);
    QPen trait(couleur, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trait);
    p.setBrush(Qt::NoBrush);

    switch (icone) {
    case Icone::Personne:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock, so 0 to
        // 180 * 16 is the upper half: here from (19.5, 21) over the top at y 14 to (4.5, 21).
        p.drawArc(QRectF(4.5, 14, 15, 14), 0, 180 * 16);
        break;
    case Icone::Cadenas:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // The half ellipse ends at mid-height of its rectangle, y = 3.5 + 5 = 8.5, which is where
        // the two lines below start to join it to the body at 10.5.
        p.drawArc(QRectF(8, 3.5, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
        p.setBrush(couleur);
        p.drawEllipse(QPointF(12, 15.5), 0.9, 0.9);
        break;
    case Icone::Oeil:
    case Icone::OeilBarre: {
        QPainterPath oeil;
        oeil.moveTo(2, 12);
        // A quadratic curve reaches only halfway to its control point: with ends at y 12 and
        // control at y 2 it peaks at y 7, and its mirror at 17. The circle of radius 3 spans 9 to
        // 15 and so fits between them.
        oeil.quadTo(12, 2, 22, 12);
        oeil.quadTo(12, 22, 2, 12);
        p.drawPath(oeil);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (icone == Icone::OeilBarre) {
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        }
        break;
    }
    case Icone::Marteau:
        // The inner save keeps the rotation to the head and handle; the ground line after the
        // restore is again in plain grid coordinates.
        p.save();
        p.translate(12, 12);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-6, -8.5, 12, 5), 1, 1);
        p.drawLine(QPointF(0, -3.5), QPointF(0, 9));
        p.restore();
        p.drawLine(QPointF(13, 21), QPointF(21, 21));
        break;
    case Icone::Connexion:
        p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(19, 4), QPointF(19, 20), QPointF(14, 20)}));
        p.drawLine(QPointF(4, 12), QPointF(14, 12));
        p.drawPolyline(QPolygonF({QPointF(10.5, 8.5), QPointF(14, 12), QPointF(10.5, 15.5)}));
        break;
    case Icone::Deconnexion:
        p.drawPolyline(QPolygonF({QPointF(10, 4), QPointF(5, 4), QPointF(5, 20), QPointF(10, 20)}));
        p.drawLine(QPointF(10, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({QPointF(16.5, 8.5), QPointF(20, 12), QPointF(16.5, 15.5)}));
        break;
    case Icone::Eclair:
        p.setBrush(couleur);
        p.drawPolygon(QPolygonF({QPointF(13.5, 2.5), QPointF(5.5, 13.5), QPointF(11.5, 13.5), QPointF(10.5, 21.5),
                                 QPointF(18.5, 10.5), QPointF(12.5, 10.5)}));
        break;
    case Icone::Bouclier: {
        QPainterPath b;
        b.moveTo(12, 2.5);
        b.lineTo(19.5, 5.5);
        b.cubicTo(19.5, 13, 17, 18.5, 12, 21.5);
        b.cubicTo(7, 18.5, 4.5, 13, 4.5, 5.5);
        b.closeSubpath();
        p.drawPath(b);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
        break;
    }
    case Icone::HorsLigne:
        // A cloud with a tick: the data stays usable without a connection.
        {
            QPainterPath n;
            n.moveTo(7, 18.5);
            n.cubicTo(3, 18.5, 2.5, 12.5, 6.5, 12);
            n.cubicTo(7, 6.5, 15, 5.5, 16.5, 10.5);
            n.cubicTo(21.5, 10.5, 22, 18.5, 17, 18.5);
            n.closeSubpath();
            p.drawPath(n);
            p.drawPolyline(QPolygonF({QPointF(9.5, 14.5), QPointF(11.5, 16.3), QPointF(15, 12.5)}));
        }
        break;
    case Icone::Vitesse:
        // The arc's rectangle is centred on (12, 14), the point where the needle and its hub are
        // drawn; move them together.
        p.drawArc(QRectF(3, 5, 18, 18), 0, 180 * 16);
        p.drawLine(QPointF(12, 14), QPointF(16.5, 9));
        p.setBrush(couleur);
        p.drawEllipse(QPointF(12, 14), 1.4, 1.4);
        break;
    case Icone::Valider:
        p.drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)}));
        break;
    case Icone::Actualiser:
        // Starts at 60 degrees and sweeps 300 counterclockwise, ending at 360, which leaves the
        // gap at the upper right. The arrowhead sits by the starting end, near (15.75, 5.5).
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({QPointF(15.5, 2.8), QPointF(16.3, 6.2), QPointF(12.8, 7)}));
        break;
    case Icone::Erreur:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.setBrush(couleur);
        p.drawEllipse(QPointF(12, 16.5), 0.8, 0.8);
        break;
    case Icone::MotDePasse:
        p.drawEllipse(QPointF(8, 12), 4, 4);
        p.drawLine(QPointF(12, 12), QPointF(21, 12));
        p.drawLine(QPointF(18, 12), QPointF(18, 15.5));
        p.drawLine(QPointF(21, 12), QPointF(21, 15));
        break;
    case Icone::Menu:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        break;
    case Icone::Parametres: {
        p.drawEllipse(QPointF(12, 12), 3, 3);
        // Eight teeth, 45 degrees apart, run from the radius-6 ring out to 8.5. For i = 1 the line
        // goes from about (16.2, 16.2) to (18, 18).
        for (int i = 0; i < 8; ++i) {
            const qreal a = qDegreesToRadians(45.0 * i);
            p.drawLine(QPointF(12 + 6 * qCos(a), 12 + 6 * qSin(a)), QPointF(12 + 8.5 * qCos(a), 12 + 8.5 * qSin(a)));
        }
        p.drawEllipse(QPointF(12, 12), 6, 6);
        break;
    }
    case Icone::Magasin:
        p.drawPolyline(QPolygonF({QPointF(3.5, 9), QPointF(5, 4), QPointF(19, 4), QPointF(20.5, 9)}));
        p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
        p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(5, 20), QPointF(19, 20), QPointF(19, 9)}));
        p.drawRect(QRectF(10, 14, 4, 6));
        break;
    case Icone::Langue:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case Icone::Palette:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setBrush(couleur);
        p.drawEllipse(QPointF(8, 10), 1.3, 1.3);
        p.drawEllipse(QPointF(12, 7.5), 1.3, 1.3);
        p.drawEllipse(QPointF(16, 10), 1.3, 1.3);
        p.drawEllipse(QPointF(14.5, 15.5), 2, 2);
        break;
    case Icone::Document:
        // One continuous line traces the page and comes back to (14, 3), then goes down and right
        // to form the folded corner.
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(6, 3), QPointF(6, 21), QPointF(18, 21), QPointF(18, 7),
                                  QPointF(14, 3), QPointF(14, 7), QPointF(18, 7)}));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
        p.drawLine(QPointF(9, 16), QPointF(15, 16));
        break;
    case Icone::Fermer:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Icone::Retour:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        break;
    }
    // Undoes the scale, pen and brush for the caller, including the solid brush that some cases
    // set for their dots; a case that returned early would skip this.
    p.restore();
}

// The QIcon takes ownership of the engine.
QIcon Icones::icone(Icone icone, const QColor& couleur) { return QIcon(new MoteurIcone(icone, couleur)); }

QPixmap Icones::pixmap(Icone icone, const QColor& couleur, int cote, qreal ratio) {
    // The bitmap is allocated in device pixels: cote 24 at ratio 2 gives 48 by 48. The ratio is
    // set before the painter opens, so drawing then uses logical coordinates from 0 to 24.
    QPixmap pm(QSize(cote, cote) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    dessiner(p, QRectF(0, 0, cote, cote), icone, couleur);
    return pm;
}

} // namespace zelvan
