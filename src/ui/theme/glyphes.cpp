/*
 * Draws a set of vector glyphs on a 24 by 24 grid and hands them out as icons, plain pixmaps or
 * glyphs on a round disc. Glyphes::dessiner is the way in to the drawing: it fits the grid into
 * the target rectangle, sets the pen, then calls the function that the traces table holds at the
 * index of the enumeration value. Icons reach it through MoteurGlyphe when they are painted,
 * pixmaps by painting on a transparent picture. Most pictures pass through enCache, whose keys
 * come from cleGlyphe, so whatever changes a picture must be in its key. The enumeration and the
 * table must stay in step.
 */
#include "ui/theme/glyphes.h"

#include <QCoreApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QThread>
#include <QtMath>
#include <array>
#include <cstddef>

namespace zelvan {

namespace {

// A page draws the same few glyphs each time it is built and each icon each time it is
// painted: the pictures are kept in the pixmap cache under everything that shapes them. The
// cache serves the UI thread only; elsewhere the picture is drawn each time.
template <typename Dessin> QPixmap enCache(const QString& cle, Dessin dessin) {
    // Without an application object there is no UI thread to compare with, so the null test comes
    // first and the picture is drawn without touching the cache.
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        return dessin();
    }
    QPixmap pm;
    // On a hit, find fills pm and dessin is not run. On a miss the result of insert is not needed:
    // pm already holds the picture, so an entry that is refused or dropped later costs a new
    // drawing and nothing else.
    if (!QPixmapCache::find(cle, &pm)) {
        pm = dessin();
        QPixmapCache::insert(cle, pm);
    }
    return pm;
}

// Builds the cache key from the kind of picture and all that shapes it. For example kind "pixmap",
// glyph 0, colour #ff112233, size 24 by 24 and ratio 2 give
// "zelvan-glyphe:pixmap:0:#ff112233:24x24@2:". A new drawing parameter has to be added here too,
// or two different pictures would share one entry.
QString cleGlyphe(const char* sorte, Glyphes::Glyphe glyphe, const QColor& couleur, const QSizeF& taille,
                  qreal ratio, const QColor& fond = {}) {
    // An arg call fills the lowest marker left, so the calls must keep the order of the numbers.
    // Colours are written with their alpha, which keeps two opacities of one colour apart. An
    // invalid background leaves the last field blank, while a valid one, even fully transparent,
    // writes its value.
    return QStringLiteral("zelvan-glyphe:%1:%2:%3:%4x%5@%6:%7")
        .arg(QLatin1String(sorte))
        .arg(static_cast<int>(glyphe))
        .arg(couleur.name(QColor::HexArgb))
        .arg(taille.width())
        .arg(taille.height())
        .arg(ratio)
        .arg(fond.isValid() ? fond.name(QColor::HexArgb) : QString());
}

// Icon engine that keeps a glyph and a colour instead of pictures and draws at the size asked for,
// so one icon stays sharp at different sizes.
class MoteurGlyphe : public QIconEngine {
public:
    MoteurGlyphe(Glyphes::Glyphe glyphe, const QColor& couleur) : m_glyphe(glyphe), m_couleur(couleur) {}

    // Draws straight on the given painter, with no cache. Disabled is the one mode that changes
    // the result; the other modes and the on/off state look the same.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = m_couleur;
        if (mode == QIcon::Disabled) {
            // This replaces the colour's own alpha and does not multiply it: a colour at 0.2 would
            // become more opaque when disabled, at 0.38.
            c.setAlphaF(0.38);
        }
        Glyphes::dessiner(*painter, rect, m_glyphe, c);
    }
    // Gives the cached form of what paint draws. The size is taken as a count of pixels, hence the
    // fixed ratio of 1 in the key.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The key holds the base colour, not the faded one, so the kind has to tell disabled
        // pictures from the others. The state is left out because paint ignores it; if paint came
        // to use it, or another mode, the key would have to follow.
        const QString cle =
            cleGlyphe(mode == QIcon::Disabled ? "icone-inactive" : "icone", m_glyphe, m_couleur, size, 1);
        return enCache(cle, [&] {
            QPixmap pm(size);
            // A new QPixmap has undefined contents, so it must be cleared before a glyph that
            // covers just part of it is drawn.
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
            return pm;
        });
    }
    // QIcon asks for a copy when it has to detach from a shared engine, and the caller owns the
    // result. Glyph and colour are the whole state, so passing both makes a full copy.
    QIconEngine* clone() const override { return new MoteurGlyphe(m_glyphe, m_couleur); }

private:
    Glyphes::Glyphe m_glyphe;
    // The colour for the normal look. The disabled variant is worked out in paint on a copy and is
    // never stored here.
    QColor m_couleur;
};

// Builds a five-pointed star from ten corners 36 degrees apart, taking the outer radius 9.5 for
// even corners and the inner radius 4.2 for odd ones. The centre sits at y 12.5 because the star
// reaches 9.5 up but about 7.7 down, so it spans roughly 3 to 20.2.
QPainterPath etoile() {
    QPainterPath chemin;
    for (int i = 0; i < 10; ++i) {
        const qreal rayon = (i % 2 == 0) ? 9.5 : 4.2;
        // Painter y grows downwards, so starting at minus a quarter turn puts the first point on
        // top: i = 0 gives (12, 3), and i = 1 gives about (14.5, 9.1).
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(12 + rayon * qCos(angle), 12.5 + rayon * qSin(angle));
        if (i == 0) {
            chemin.moveTo(p);
        } else {
            chemin.lineTo(p);
        }
    }
    chemin.closeSubpath();
    return chemin;
}

// Head and shoulders centred on x = 10, narrower than the grid so that a sign fits beside them. dx
// moves the whole figure sideways: the shoulders run from 3.5 + dx to 16.5 + dx.
void personne(QPainter& p, qreal dx = 0) {
    p.drawEllipse(QPointF(10 + dx, 8), 3.6, 3.6);
    QPainterPath corps;
    corps.moveTo(3.5 + dx, 20);
    // The control points at y 14 pull the curve up without being reached: its top is at 20 - 0.75
    // * 6 = 15.5, clear of the head, which ends at 11.6.
    corps.cubicTo(3.5 + dx, 14, 16.5 + dx, 14, 16.5 + dx, 20);
    p.drawPath(corps);
}

// Padlock shared by traceCadenasOuvert and traceCadenasFerme; body and keyhole are the same, and
// ouvert changes the shackle alone.
void cadenas(QPainter& p, const QColor& couleur, bool ouvert) {
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
    if (ouvert) {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // arc goes from 20 to 180 degrees, so its right end stops short, and there is no right
        // leg: the shackle hangs open. It also sits one unit higher than the closed one.
        p.drawArc(QRectF(8, 2.5, 8, 10), 20 * 16, 160 * 16);
        p.drawLine(QPointF(8, 7.5), QPointF(8, 10.5));
    } else {
        // The box is 10 high from y 3.5, so the half ellipse ends at its middle, y 8.5, exactly
        // where the two legs start. Moving the box means moving the legs.
        p.drawArc(QRectF(8, 3.5, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
    }
    p.setBrush(couleur);
    // The outline pen is still on and adds half its width of 2.0, so the dot has a radius of 1.9
    // grid units, not 0.9.
    p.drawEllipse(QPointF(12, 15.5), 0.9, 0.9);
    // Puts the brush back to none, so that shapes a caller adds after the padlock stay outlines.
    p.setBrush(Qt::NoBrush);
}

void calendrier(QPainter& p) {
    p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
    p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
    p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
    p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
}

// Each glyph is drawn on the 24 by 24 grid, with the pen and brush `dessiner` sets up.

using Glyphe = Glyphes::Glyphe;

// Arrow from de to its tip a, with one barb from the tip to b1 and one to b2. No direction is
// computed: the caller must pick barb ends that lie behind the tip.
void fleche(QPainter& p, QPointF de, QPointF a, QPointF b1, QPointF b2) {
    p.drawLine(de, a);
    p.drawLine(a, b1);
    p.drawLine(a, b2);
}

// The interface: fields, sign-in, the title bar, scanning
void tracePersonne(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 8), 4, 4);
    // The box is 14 high, so its middle is at y 21: the upper half draws shoulders from (4.5, 21)
    // to (19.5, 21) with their top at 14.
    p.drawArc(QRectF(4.5, 14, 15, 14), 0, 180 * 16);
}

// Same shape as cadenas when closed, but drawn by its own code, so a change to one does not reach
// the other. The brush is left set at the end: dessiner saves and restores the painter around the
// call, so these functions may change pen and brush freely.
void traceCadenas(QPainter& p, const QColor& couleur, Glyphe) {
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
    p.drawArc(QRectF(8, 3.5, 8, 10), 0, 180 * 16);
    p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
    p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 15.5), 0.9, 0.9);
}

// Serves two table entries, and the glyph argument decides whether the stroke across the eye is
// added. The curves reach halfway to their control points: with y 2 and 22 as controls, the eye
// spans 7 to 17.
void traceOeil(QPainter& p, const QColor&, Glyphe glyphe) {
    QPainterPath oeil;
    oeil.moveTo(2, 12);
    oeil.quadTo(12, 2, 22, 12);
    oeil.quadTo(12, 22, 2, 12);
    p.drawPath(oeil);
    p.drawEllipse(QPointF(12, 12), 3, 3);
    if (glyphe == Glyphe::OeilBarre) {
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
    }
}

void traceMarteau(QPainter& p, const QColor&, Glyphe) {
    // The hammer is drawn upright around the origin, then the moved and turned axes tilt it. The
    // handle's end (0, 9) lands near (18.4, 18.4) and the head's centre (0, -6) near (7.8, 7.8).
    p.save();
    p.translate(12, 12);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-6, -8.5, 12, 5), 1, 1);
    p.drawLine(QPointF(0, -3.5), QPointF(0, 9));
    // Returns to the plain grid before the base line, which would otherwise be shifted and tilted
    // with the hammer.
    p.restore();
    p.drawLine(QPointF(13, 21), QPointF(21, 21));
}

void traceConnexion(QPainter& p, const QColor&, Glyphe) {
    p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(19, 4), QPointF(19, 20), QPointF(14, 20)}));
    p.drawLine(QPointF(4, 12), QPointF(14, 12));
    p.drawPolyline(QPolygonF({QPointF(10.5, 8.5), QPointF(14, 12), QPointF(10.5, 15.5)}));
}

// The bracket is on the left here and on the right in traceConnexion, while both arrows point
// right: this one starts inside its frame and leaves it, the other comes from outside.
void traceDeconnexion(QPainter& p, const QColor&, Glyphe) {
    p.drawPolyline(QPolygonF({QPointF(10, 4), QPointF(5, 4), QPointF(5, 20), QPointF(10, 20)}));
    p.drawLine(QPointF(10, 12), QPointF(20, 12));
    p.drawPolyline(QPolygonF({QPointF(16.5, 8.5), QPointF(20, 12), QPointF(16.5, 15.5)}));
}

void traceEclair(QPainter& p, const QColor& couleur, Glyphe) {
    // Fill and outline have the same colour, so the shape grows by half the pen width, about one
    // unit on each side.
    p.setBrush(couleur);
    p.drawPolygon(QPolygonF({QPointF(13.5, 2.5), QPointF(5.5, 13.5), QPointF(11.5, 13.5), QPointF(10.5, 21.5),
                             QPointF(18.5, 10.5), QPointF(12.5, 10.5)}));
}

void traceBouclier(QPainter& p, const QColor&, Glyphe) {
    QPainterPath b;
    b.moveTo(12, 2.5);
    b.lineTo(19.5, 5.5);
    // The right side goes down to the tip and the next curve climbs the left side with mirrored
    // numbers around x = 12 (19.5 and 4.5, 17 and 7). Change both together to keep the shield
    // even.
    b.cubicTo(19.5, 13, 17, 18.5, 12, 21.5);
    b.cubicTo(7, 18.5, 4.5, 13, 4.5, 5.5);
    b.closeSubpath();
    p.drawPath(b);
    p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
}

void traceHorsLigne(QPainter& p, const QColor&, Glyphe) {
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
}

void traceVitesse(QPainter& p, const QColor& couleur, Glyphe) {
    // The box is 18 square from (3, 5), so its centre is (12, 14). The needle and the hub start
    // from that same point and must move with the dial.
    p.drawArc(QRectF(3, 5, 18, 18), 0, 180 * 16);
    p.drawLine(QPointF(12, 14), QPointF(16.5, 9));
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 14), 1.4, 1.4);
}

void traceValider(QPainter& p, const QColor&, Glyphe) {
    p.drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)}));
}

void traceActualiser(QPainter& p, const QColor&, Glyphe) {
    // From 60 degrees, 300 degrees anticlockwise end at three o'clock, leaving a 60 degree gap at
    // the upper right. The arrow head sits by the arc's start, near (15.8, 5.5).
    p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 300 * 16);
    p.drawPolyline(QPolygonF({QPointF(15.5, 2.8), QPointF(16.3, 6.2), QPointF(12.8, 7)}));
}

void traceErreur(QPainter& p, const QColor& couleur, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(12, 7), QPointF(12, 13));
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 16.5), 0.8, 0.8);
}

void traceMotDePasse(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(8, 12), 4, 4);
    p.drawLine(QPointF(12, 12), QPointF(21, 12));
    p.drawLine(QPointF(18, 12), QPointF(18, 15.5));
    p.drawLine(QPointF(21, 12), QPointF(21, 15));
}

void traceMenu(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(4, 7), QPointF(20, 7));
    p.drawLine(QPointF(4, 12), QPointF(20, 12));
    p.drawLine(QPointF(4, 17), QPointF(20, 17));
}

void traceParametres(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 3, 3);
    // Eight teeth, 45 degrees apart, run from radius 6 to 8.5; the circle of radius 6 drawn after
    // them joins their inner ends. For i = 1 the tooth goes from about (16.2, 16.2) to (18, 18).
    for (int i = 0; i < 8; ++i) {
        const qreal a = qDegreesToRadians(45.0 * i);
        p.drawLine(QPointF(12 + 6 * qCos(a), 12 + 6 * qSin(a)),
                   QPointF(12 + 8.5 * qCos(a), 12 + 8.5 * qSin(a)));
    }
    p.drawEllipse(QPointF(12, 12), 6, 6);
}

void traceMagasin(QPainter& p, const QColor&, Glyphe) {
    p.drawPolyline(QPolygonF({QPointF(3.5, 9), QPointF(5, 4), QPointF(19, 4), QPointF(20.5, 9)}));
    p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
    p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(5, 20), QPointF(19, 20), QPointF(19, 9)}));
    p.drawRect(QRectF(10, 14, 4, 6));
}

void traceLangue(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    // This call takes a bounding box, not a centre and radii: it gives an ellipse centred on (12,
    // 12) that touches the globe's circle at top and bottom.
    p.drawEllipse(QRectF(8, 3, 8, 18));
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
}

void tracePalette(QPainter& p, const QColor& couleur, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.setBrush(couleur);
    p.drawEllipse(QPointF(8, 10), 1.3, 1.3);
    p.drawEllipse(QPointF(12, 7.5), 1.3, 1.3);
    p.drawEllipse(QPointF(16, 10), 1.3, 1.3);
    p.drawEllipse(QPointF(14.5, 15.5), 2, 2);
}

void traceDocument(QPainter& p, const QColor&, Glyphe) {
    // One stroke draws the page and its folded corner: it goes round from (14, 3) to (18, 7),
    // crosses the cut corner back to the start, then runs down and right for the fold.
    p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(6, 3), QPointF(6, 21), QPointF(18, 21), QPointF(18, 7),
                              QPointF(14, 3), QPointF(14, 7), QPointF(18, 7)}));
    p.drawLine(QPointF(9, 12), QPointF(15, 12));
    p.drawLine(QPointF(9, 16), QPointF(15, 16));
}

void traceFermer(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void traceRetour(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
    p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
}

void traceRecherche(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
    p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
}

void traceAjoutBoite(QPainter& p, const QColor&, Glyphe) {
    p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
    p.drawLine(QPointF(12, 8), QPointF(12, 16));
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
}

void traceClavier(QPainter& p, const QColor& couleur, Glyphe) {
    p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
    // The keys are filled without an outline. With the pen of 2.0 left on, a key 1.6 wide would
    // grow to 3.6 and run into the next one, 3 units further on. The frame must therefore be drawn
    // before this line.
    p.setPen(Qt::NoPen);
    p.setBrush(couleur);
    for (int ligne = 0; ligne < 2; ++ligne) {
        for (int i = 0; i < 5; ++i) {
            p.drawRect(QRectF(5 + i * 3, 8.5 + ligne * 3, 1.6, 1.6));
        }
    }
    p.drawRect(QRectF(8, 14.5, 8, 1.6));
}

void tracePause(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(9, 6), QPointF(9, 18));
    p.drawLine(QPointF(15, 6), QPointF(15, 18));
}

void traceLecture(QPainter& p, const QColor& couleur, Glyphe) {
    p.setBrush(couleur);
    p.drawPolygon(QPolygonF({QPointF(8, 5.5), QPointF(18.5, 12), QPointF(8, 18.5)}));
}

void traceChangerCamera(QPainter& p, const QColor&, Glyphe) {
    p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
    p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(9.5, 4.5), QPointF(14.5, 4.5), QPointF(16, 7)}));
    // The two arcs cover 30 to 180 and 210 to 360 degrees, leaving gaps of 30 degrees at the right
    // and left where the arrow heads go.
    p.drawArc(QRectF(8, 10, 8, 7), 30 * 16, 150 * 16);
    p.drawArc(QRectF(8, 10, 8, 7), 210 * 16, 150 * 16);
    p.drawPolyline(QPolygonF({QPointF(14.8, 9.8), QPointF(15.6, 11.6), QPointF(13.8, 12)}));
    // The first head turned half a turn about (12, 13.5): the point (14.8, 9.8) becomes (9.2,
    // 17.2).
    p.drawPolyline(QPolygonF({QPointF(9.2, 17.2), QPointF(8.4, 15.4), QPointF(10.2, 15)}));
}

void traceEnregistrer(QPainter& p, const QColor&, Glyphe) {
    // drawPolyline does not join its ends, so the first point is given again to close the outline.
    p.drawPolyline(QPolygonF(
        {QPointF(4, 4), QPointF(17, 4), QPointF(20, 7), QPointF(20, 20), QPointF(4, 20), QPointF(4, 4)}));
    p.drawRect(QRectF(8, 4, 7, 5));
    p.drawRect(QRectF(7.5, 13, 9, 7));
}

void traceRestaurer(QPainter& p, const QColor&, Glyphe) {
    // A negative span runs clockwise: from nine o'clock over the top to 240 degrees, with the gap
    // at the lower left. The arrow head marks the start, so the turn reads backwards, opposite to
    // traceActualiser.
    p.drawArc(QRectF(4.5, 4.5, 15, 15), 180 * 16, -300 * 16);
    p.drawPolyline(QPolygonF({QPointF(2.8, 9), QPointF(4.5, 12.3), QPointF(7.6, 10.4)}));
    p.drawLine(QPointF(12, 8.5), QPointF(12, 12));
    p.drawLine(QPointF(12, 12), QPointF(14.5, 13.8));
}

// Lists and administration pages, scan statuses
void traceHistorique(QPainter& p, const QColor&, Glyphe) {
    // Clockwise from 200 to 240 degrees the long way round, which leaves a gap of 40 degrees at
    // the lower left.
    p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -320 * 16);
    p.drawLine(QPointF(12, 8), QPointF(12, 12));
    p.drawLine(QPointF(12, 12), QPointF(15, 14));
    p.drawLine(QPointF(3.5, 9), QPointF(5, 12.5));
    p.drawLine(QPointF(5, 12.5), QPointF(8, 10.5));
}

// Serves Entreprise, with filled walls, and EntrepriseContour, with walls in outline.
void traceEntreprise(QPainter& p, const QColor& couleur, Glyphe glyphe) {
    if (glyphe == Glyphe::Entreprise) {
        p.setBrush(couleur);
    }
    p.drawRect(QRectF(4, 4, 9, 16));
    p.drawRect(QRectF(13, 9, 7, 11));
    // Changed once the walls are drawn, as it sets the windows alone: white on filled walls, the
    // glyph's colour on outlined ones. This pen has Qt's default square cap, so a point shows as a
    // square 1.6 wide.
    p.setPen(QPen(glyphe == Glyphe::Entreprise ? Qt::white : couleur, 1.6));
    for (int ligne = 0; ligne < 3; ++ligne) {
        p.drawPoint(QPointF(7, 8 + ligne * 4));
        p.drawPoint(QPointF(10, 8 + ligne * 4));
    }
    p.drawPoint(QPointF(16.5, 13));
    p.drawPoint(QPointF(16.5, 16.5));
}

void traceEtoile(QPainter& p, const QColor& couleur, Glyphe) {
    p.setBrush(couleur);
    p.drawPath(etoile());
}

// Same path as traceEtoile without the fill, so the filled and the outlined star cover the same
// area and can be swapped without a shift.
void traceEtoileContour(QPainter& p, const QColor&, Glyphe) {
    p.drawPath(etoile());
}

void traceBoutique(QPainter& p, const QColor&, Glyphe) {
    QPainterPath auvent;
    auvent.moveTo(3, 9);
    auvent.lineTo(5, 4);
    auvent.lineTo(19, 4);
    auvent.lineTo(21, 9);
    auvent.closeSubpath();
    p.drawPath(auvent);
    p.drawRect(QRectF(5, 9, 14, 11));
    p.drawRect(QRectF(10, 14, 4, 6));
}

void traceModifier(QPainter& p, const QColor&, Glyphe) {
    QPainterPath crayon;
    crayon.moveTo(4, 20);
    crayon.lineTo(5, 15.5);
    crayon.lineTo(15.5, 5);
    crayon.lineTo(19, 8.5);
    crayon.lineTo(8.5, 19);
    crayon.closeSubpath();
    p.drawPath(crayon);
    p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
}

void traceChevron(QPainter& p, const QColor&, Glyphe) {
    // Two separate lines meet at (16, 12); the round caps set by dessiner close the corner between
    // them.
    p.drawLine(QPointF(9, 5), QPointF(16, 12));
    p.drawLine(QPointF(16, 12), QPointF(9, 19));
}

void tracePersonneAjout(QPainter& p, const QColor&, Glyphe) {
    // Moved one unit left, the shoulders end at x 14.5 + 1 = 15.5, just before the plus sign that
    // spans 16 to 22.
    personne(p, -1);
    p.drawLine(QPointF(19, 7), QPointF(19, 13));
    p.drawLine(QPointF(16, 10), QPointF(22, 10));
}

void tracePersonneBarree(QPainter& p, const QColor&, Glyphe) {
    // A shift of 2 centres the figure on x = 12, so the stroke crosses it through the middle of
    // the grid.
    personne(p, 2);
    p.drawLine(QPointF(4, 4), QPointF(20, 20));
}

void traceAdministrateur(QPainter& p, const QColor&, Glyphe) {
    QPainterPath bouclier;
    bouclier.moveTo(12, 3);
    bouclier.lineTo(19.5, 6);
    bouclier.cubicTo(19.5, 13, 17, 18, 12, 21);
    bouclier.cubicTo(7, 18, 4.5, 13, 4.5, 6);
    bouclier.closeSubpath();
    p.drawPath(bouclier);
    p.drawEllipse(QPointF(12, 10), 2.2, 2.2);
    p.drawLine(QPointF(8.5, 16), QPointF(15.5, 16));
}

void traceUtilisateurs(QPainter& p, const QColor&, Glyphe) {
    // The main figure's head now ends at x 11.6, which leaves room for the smaller second head
    // that starts at 14.2.
    personne(p, -2);
    p.drawEllipse(QPointF(17, 8.5), 2.8, 2.8);
    p.drawArc(QRectF(14, 13, 8, 10), 0, 180 * 16);
}

// Drawn with the same numbers as traceMotDePasse; the two are separate, so a change of shape has
// to be made in both to keep them alike.
void traceCle(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(8, 12), 4, 4);
    p.drawLine(QPointF(12, 12), QPointF(21, 12));
    p.drawLine(QPointF(18, 12), QPointF(18, 15.5));
    p.drawLine(QPointF(21, 12), QPointF(21, 15));
}

void traceCloche(QPainter& p, const QColor&, Glyphe) {
    QPainterPath cloche;
    cloche.moveTo(5, 17);
    cloche.lineTo(19, 17);
    cloche.cubicTo(17, 15, 17.5, 12, 17.5, 10);
    cloche.cubicTo(17.5, 6.5, 15, 4.5, 12, 4.5);
    cloche.cubicTo(9, 4.5, 6.5, 6.5, 6.5, 10);
    // The last curve ends on the starting point (5, 17), which closes the bell without
    // closeSubpath. The curves mirror each other around x = 12.
    cloche.cubicTo(6.5, 12, 7, 15, 5, 17);
    p.drawPath(cloche);
    p.drawLine(QPointF(10, 20.5), QPointF(14, 20.5));
}

void traceDevise(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    p.drawLine(QPointF(12, 6.5), QPointF(12, 17.5));
    // The upper arc ends at the bottom of its box, (12, 12.5), and the lower one at the top of its
    // own, (12, 11.5). The overlap on the vertical bar joins the two halves of the sign.
    p.drawArc(QRectF(8.5, 8, 7, 4.5), 30 * 16, 240 * 16);
    p.drawArc(QRectF(8.5, 11.5, 7, 4.5), 210 * 16, 240 * 16);
}

void traceInformation(QPainter& p, const QColor& couleur, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
    // The dot is a single point drawn with a round-capped pen, so the pen width, 2.6, is its
    // diameter.
    p.setPen(QPen(couleur, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPoint(QPointF(12, 7.5));
}

void traceImprimante(QPainter& p, const QColor&, Glyphe) {
    p.drawRect(QRectF(7, 3.5, 10, 5));
    p.drawRoundedRect(QRectF(3.5, 8.5, 17, 8), 2, 2);
    p.drawRect(QRectF(7, 14, 10, 6.5));
}

void traceEffacer(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
    p.drawLine(QPointF(9.5, 6.5), QPointF(10.5, 3.5));
    p.drawLine(QPointF(10.5, 3.5), QPointF(13.5, 3.5));
    p.drawLine(QPointF(13.5, 3.5), QPointF(14.5, 6.5));
    p.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
    p.drawLine(QPointF(10, 10), QPointF(10, 17));
    p.drawLine(QPointF(14, 10), QPointF(14, 17));
}

void tracePlus(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
}

void tracePlusDeMenu(QPainter& p, const QColor& couleur, Glyphe) {
    // The three dots are points, sized by this pen's width of 3.2 and round thanks to its cap.
    // traceMenuPoints gets larger dots from filled ellipses.
    p.setPen(QPen(couleur, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPoint(QPointF(12, 5.5));
    p.drawPoint(QPointF(12, 12));
    p.drawPoint(QPointF(12, 18.5));
}

void traceScannerQr(QPainter& p, const QColor&, Glyphe) {
    p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(3, 3), QPointF(8, 3)}));
    p.drawPolyline(QPolygonF({QPointF(16, 3), QPointF(21, 3), QPointF(21, 8)}));
    p.drawPolyline(QPolygonF({QPointF(21, 16), QPointF(21, 21), QPointF(16, 21)}));
    p.drawPolyline(QPolygonF({QPointF(8, 21), QPointF(3, 21), QPointF(3, 16)}));
    p.drawLine(QPointF(6.5, 12), QPointF(17.5, 12));
}

void traceInterdit(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
}

void traceAideCercle(QPainter& p, const QColor& couleur, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    QPainterPath question;
    question.moveTo(9.3, 9.5);
    question.cubicTo(9.3, 6.2, 14.7, 6.2, 14.7, 9.3);
    question.cubicTo(14.7, 11.5, 12, 11.5, 12, 14);
    // The hook must be drawn before the brush is set: drawPath fills an open path as if it were
    // closed, which would turn the question mark into a blot.
    p.drawPath(question);
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 17.2), 0.8, 0.8);
}

void traceValiderCercle(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawPolyline(QPolygonF({QPointF(7.8, 12.3), QPointF(10.8, 15.3), QPointF(16.3, 9.2)}));
}

void tracePauseCercle(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
    p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
}

void traceErreurCercle(QPainter& p, const QColor& couleur, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(12, 7), QPointF(12, 13));
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 16.5), 0.8, 0.8);
}

// Sales and the register: receipts, padlocks, money in and out, lots
void traceRecu(QPainter& p, const QColor&, Glyphe) {
    QPainterPath bord;
    bord.moveTo(5, 3);
    bord.lineTo(19, 3);
    bord.lineTo(19, 21);
    // The bottom edge goes back to the left in steps between y 21 and 19.5, which gives the
    // toothed edge of a torn receipt.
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
}

// Fixes the flag of cadenas, as the table's function type has no place for it; traceCadenasFerme
// does the same with false.
void traceCadenasOuvert(QPainter& p, const QColor& couleur, Glyphe) {
    cadenas(p, couleur, true);
}

void traceCadenasFerme(QPainter& p, const QColor& couleur, Glyphe) {
    cadenas(p, couleur, false);
}

void traceFlecheEntree(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(12, 3), QPointF(12, 17));
    p.drawLine(QPointF(6.5, 11.5), QPointF(12, 17));
    p.drawLine(QPointF(17.5, 11.5), QPointF(12, 17));
    p.drawLine(QPointF(5, 21), QPointF(19, 21));
}

// traceFlecheEntree flipped top to bottom, with each y replaced by 24 - y: the tip moves from 17
// to 7 and the bar from 21 to 3.
void traceFlecheSortie(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(12, 21), QPointF(12, 7));
    p.drawLine(QPointF(6.5, 12.5), QPointF(12, 7));
    p.drawLine(QPointF(17.5, 12.5), QPointF(12, 7));
    p.drawLine(QPointF(5, 3), QPointF(19, 3));
}

void tracePortefeuille(QPainter& p, const QColor& couleur, Glyphe) {
    p.drawRoundedRect(QRectF(3, 6, 18, 14), 2.5, 2.5);
    p.drawLine(QPointF(5, 6), QPointF(16, 3));
    p.drawRoundedRect(QRectF(14, 10.5, 7, 5), 1.5, 1.5);
    p.setBrush(couleur);
    p.drawEllipse(QPointF(17, 13), 0.8, 0.8);
}

void traceCouches(QPainter& p, const QColor&, Glyphe) {
    QPainterPath haut;
    haut.moveTo(12, 3);
    haut.lineTo(21, 8);
    haut.lineTo(12, 13);
    haut.lineTo(3, 8);
    haut.closeSubpath();
    p.drawPath(haut);
    // The top sheet is a closed diamond, while the two below are open strokes showing their front
    // edges alone, so they seem to lie under it. Their left ends step down by 4: y 8, 12, 16.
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
}

void traceInterditBarre(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    // The ends lie 6.4 units from the centre on both axes, about 9.05 along the diagonal, so the
    // bar just meets the circle of radius 9.
    p.drawLine(QPointF(5.6, 18.4), QPointF(18.4, 5.6));
}

void traceAnnuler(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
    p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
}

void traceAttention(QPainter& p, const QColor& couleur, Glyphe) {
    QPainterPath triangle;
    triangle.moveTo(12, 3);
    triangle.lineTo(22, 20.5);
    triangle.lineTo(2, 20.5);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
    // Set after the triangle is drawn; any earlier, the triangle would be filled with the same
    // colour and hide the mark.
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 17.3), 0.9, 0.9);
}

void traceBillets(QPainter& p, const QColor&, Glyphe) {
    p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
    p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
    // Both ends are the same point, so the round cap leaves a dot as wide as the pen.
    p.drawLine(QPointF(5.5, 9), QPointF(5.5, 9));
    p.drawLine(QPointF(18.5, 15), QPointF(18.5, 15));
}

void traceCaisse(QPainter& p, const QColor&, Glyphe) {
    p.drawRoundedRect(QRectF(3, 12, 18, 9), 2, 2);
    p.drawRect(QRectF(6, 3, 9, 6));
    p.drawLine(QPointF(10.5, 9), QPointF(10.5, 12));
    p.drawLine(QPointF(7, 16.5), QPointF(17, 16.5));
}

// Differs from calendrier by its header rule, at y 10 instead of 9.5, and so does not go through
// that function.
void traceCalendrier(QPainter& p, const QColor&, Glyphe) {
    p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
    p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
    p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
    p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
}

// Products and stock: the box, the code actions, the movement arrows
void traceBoite(QPainter& p, const QColor&, Glyphe) {
    QPainterPath boite;
    boite.moveTo(12, 3);
    boite.lineTo(20.5, 7.5);
    boite.lineTo(20.5, 16.5);
    boite.lineTo(12, 21);
    boite.lineTo(3.5, 16.5);
    boite.lineTo(3.5, 7.5);
    boite.closeSubpath();
    p.drawPath(boite);
    // The three lines that meet at (12, 12) turn the hexagon into a box seen from a corner.
    p.drawLine(QPointF(3.5, 7.5), QPointF(12, 12));
    p.drawLine(QPointF(20.5, 7.5), QPointF(12, 12));
    p.drawLine(QPointF(12, 12), QPointF(12, 21));
}

void traceAvertissement(QPainter& p, const QColor& couleur, Glyphe) {
    QPainterPath triangle;
    triangle.moveTo(12, 3.5);
    triangle.lineTo(21.5, 20);
    triangle.lineTo(2.5, 20);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 17), 0.7, 0.7);
}

void traceErreurPleine(QPainter& p, const QColor& couleur, Glyphe) {
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    // The mark is white whatever the glyph's colour, and the pen must change after the disc, whose
    // outline would otherwise be white too.
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 7), QPointF(12, 13));
    p.drawPoint(QPointF(12, 16.8));
}

void traceCorbeille(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
    p.drawLine(QPointF(9.5, 6.5), QPointF(10, 4));
    p.drawLine(QPointF(10, 4), QPointF(14, 4));
    p.drawLine(QPointF(14, 4), QPointF(14.5, 6.5));
    p.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
    p.drawLine(QPointF(10, 10), QPointF(10, 17));
    p.drawLine(QPointF(14, 10), QPointF(14, 17));
}

// Same points as traceModifier. The two are separate functions, so a new shape for one leaves the
// other as it is.
void traceCrayon(QPainter& p, const QColor&, Glyphe) {
    QPainterPath crayon;
    crayon.moveTo(4, 20);
    crayon.lineTo(5, 15.5);
    crayon.lineTo(15.5, 5);
    crayon.lineTo(19, 8.5);
    crayon.lineTo(8.5, 19);
    crayon.closeSubpath();
    p.drawPath(crayon);
    p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
}

void traceScanner(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(3, 8), QPointF(3, 4));
    p.drawLine(QPointF(3, 4), QPointF(7, 4));
    p.drawLine(QPointF(17, 4), QPointF(21, 4));
    p.drawLine(QPointF(21, 4), QPointF(21, 8));
    p.drawLine(QPointF(3, 16), QPointF(3, 20));
    p.drawLine(QPointF(3, 20), QPointF(7, 20));
    p.drawLine(QPointF(17, 20), QPointF(21, 20));
    p.drawLine(QPointF(21, 20), QPointF(21, 16));
    // The uneven steps of 3, 2.5 and 3.5 suggest a bar code. Less the pen width of 2, the clear
    // gaps are 1, 0.5 and 1.5 units.
    for (const qreal x : {7.0, 10.0, 12.5, 16.0}) {
        p.drawLine(QPointF(x, 8), QPointF(x, 16));
    }
}

void traceGenerer(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(5, 19), QPointF(15, 9));
    p.drawLine(QPointF(16.5, 3.5), QPointF(16.5, 7.5));
    p.drawLine(QPointF(14.5, 5.5), QPointF(18.5, 5.5));
    p.drawLine(QPointF(19.5, 10.5), QPointF(19.5, 13.5));
    p.drawLine(QPointF(18, 12), QPointF(21, 12));
    p.drawLine(QPointF(9, 4), QPointF(9, 7));
    p.drawLine(QPointF(7.5, 5.5), QPointF(10.5, 5.5));
}

void traceVerifier(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(8, 12.5), QPointF(11, 15.5));
    p.drawLine(QPointF(11, 15.5), QPointF(16.5, 9));
}

void traceCopier(QPainter& p, const QColor&, Glyphe) {
    p.drawRoundedRect(QRectF(8.5, 8.5, 11.5, 12), 2, 2);
    // Draws just the part of the rear sheet that shows: the stroke stops short of the front sheet
    // on both sides, so no lines cross.
    p.drawLine(QPointF(5, 15.5), QPointF(4.5, 15.5));
    p.drawLine(QPointF(4.5, 15.5), QPointF(4.5, 4.5));
    p.drawLine(QPointF(4.5, 4.5), QPointF(15.5, 4.5));
    p.drawLine(QPointF(15.5, 4.5), QPointF(15.5, 5));
}

void traceImage(QPainter& p, const QColor&, Glyphe) {
    p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
    p.drawEllipse(QPointF(9, 9.5), 1.6, 1.6);
    p.drawLine(QPointF(4, 17.5), QPointF(10, 12));
    p.drawLine(QPointF(10, 12), QPointF(13.5, 15));
    p.drawLine(QPointF(13.5, 15), QPointF(16, 13));
    p.drawLine(QPointF(16, 13), QPointF(20, 16.5));
}

void traceFlecheEntreeDiagonale(QPainter& p, const QColor&, Glyphe) {
    fleche(p, QPointF(18, 6), QPointF(6, 18), QPointF(6, 10.5), QPointF(13.5, 18));
}

// traceFlecheEntreeDiagonale turned half a turn: the tip goes from (6, 18) to (18, 6), and the
// barbs keep their length of 7.5.
void traceFlecheSortieDiagonale(QPainter& p, const QColor&, Glyphe) {
    fleche(p, QPointF(6, 18), QPointF(18, 6), QPointF(10.5, 6), QPointF(18, 13.5));
}

void traceFlecheDouble(QPainter& p, const QColor&, Glyphe) {
    fleche(p, QPointF(20, 8), QPointF(4, 8), QPointF(7.5, 4.5), QPointF(7.5, 11.5));
    fleche(p, QPointF(4, 16), QPointF(20, 16), QPointF(16.5, 12.5), QPointF(16.5, 19.5));
}

void traceMenuPoints(QPainter& p, const QColor& couleur, Glyphe) {
    p.setBrush(couleur);
    for (const qreal y : {6.0, 12.0, 18.0}) {
        // The outline pen stays on and adds 1 to the radius of 1.1, so the dots are 4.2 units
        // across.
        p.drawEllipse(QPointF(12, y), 1.1, 1.1);
    }
}

// Lots and losses: layers, sweep, calendars, timer
void traceBalai(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(19.5, 3), QPointF(12.5, 11));
    QPainterPath brosse;
    brosse.moveTo(9.5, 9.5);
    brosse.lineTo(15, 14.5);
    brosse.lineTo(10, 21);
    brosse.lineTo(3, 14.5);
    brosse.closeSubpath();
    p.drawPath(brosse);
    p.drawLine(QPointF(6.5, 17.5), QPointF(9, 15.5));
}

void traceCalendrierJours(QPainter& p, const QColor&, Glyphe) {
    calendrier(p);
    // Points take the size and round shape of the pen set by dessiner, so a change of that pen
    // changes these day marks.
    p.drawPoint(QPointF(8, 13.5));
    p.drawPoint(QPointF(12, 13.5));
    p.drawPoint(QPointF(16, 13.5));
    p.drawPoint(QPointF(8, 17));
}

void traceCalendrierBarre(QPainter& p, const QColor&, Glyphe) {
    calendrier(p);
    p.drawLine(QPointF(9.5, 12.5), QPointF(14.5, 17.5));
    p.drawLine(QPointF(14.5, 12.5), QPointF(9.5, 17.5));
}

void traceCalendrierCoche(QPainter& p, const QColor&, Glyphe) {
    calendrier(p);
    p.drawLine(QPointF(8.5, 15), QPointF(11, 17.5));
    p.drawLine(QPointF(11, 17.5), QPointF(15.5, 12.5));
}

void traceMinuteur(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
    p.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
    p.drawLine(QPointF(12, 13.5), QPointF(12, 9));
}

void traceAlerte(QPainter& p, const QColor&, Glyphe) {
    QPainterPath triangle;
    triangle.moveTo(12, 3.5);
    triangle.lineTo(21, 19.5);
    triangle.lineTo(3, 19.5);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.drawLine(QPointF(12, 9.5), QPointF(12, 13.5));
    // The dot is a point of the outline pen, so unlike traceAttention this needs neither brush nor
    // colour.
    p.drawPoint(QPointF(12, 16.7));
}

void traceErreurContour(QPainter& p, const QColor&, Glyphe) {
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    p.drawLine(QPointF(12, 7.5), QPointF(12, 12.5));
    p.drawPoint(QPointF(12, 16));
}

void traceArgentBarre(QPainter& p, const QColor&, Glyphe) {
    p.drawRoundedRect(QRectF(3, 6.5, 18, 11), 2, 2);
    p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
    p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
}

void traceTri(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(4, 7), QPointF(20, 7));
    p.drawLine(QPointF(4, 12), QPointF(15, 12));
    p.drawLine(QPointF(4, 17), QPointF(10, 17));
}

void traceReglage(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(4, 7), QPointF(20, 7));
    p.drawLine(QPointF(4, 17), QPointF(20, 17));
    // The rails come first and the white fill then hides them inside the knobs. The knobs stay
    // white inside on any background.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(9, 7), 2.5, 2.5);
    p.drawEllipse(QPointF(15, 17), 2.5, 2.5);
}

// Four tiles, the left column's top one taller: the overview of a home page.
void traceTableauDeBord(QPainter& p, const QColor&, Glyphe) {
    // Tiles are 3 units apart in both directions; the pen takes half its width from each side,
    // which leaves 1 clear unit between them.
    p.drawRoundedRect(QRectF(3.5, 3.5, 7, 10), 1.5, 1.5);
    p.drawRoundedRect(QRectF(3.5, 16.5, 7, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(13.5, 3.5, 7, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(13.5, 10.5, 7, 10), 1.5, 1.5);
}

// Bars of rising height on a base line.
void traceGraphique(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(3.5, 20.5), QPointF(20.5, 20.5));
    // From left to right the bars are 4, 8, 6 and 12 units high, so the third dips below the
    // second. They stop at y 17, clear of the base line.
    p.drawLine(QPointF(6.5, 17), QPointF(6.5, 13));
    p.drawLine(QPointF(10.5, 17), QPointF(10.5, 9));
    p.drawLine(QPointF(14.5, 17), QPointF(14.5, 11));
    p.drawLine(QPointF(18.5, 17), QPointF(18.5, 5));
}

// A broken line going up, its arrow head at the top right.
void traceTendance(QPainter& p, const QColor&, Glyphe) {
    QPainterPath ligne;
    ligne.moveTo(3, 17.5);
    ligne.lineTo(9, 11.5);
    ligne.lineTo(13, 15.5);
    ligne.lineTo(20.5, 8);
    p.drawPath(ligne);
    p.drawLine(QPointF(20.5, 8), QPointF(15.5, 8));
    p.drawLine(QPointF(20.5, 8), QPointF(20.5, 13));
}

void traceCamion(QPainter& p, const QColor&, Glyphe) {
    p.drawRect(QRectF(2.5, 6, 11, 10));
    QPainterPath cabine;
    // The cab is left open on its rear side, because the load box already draws the wall at x
    // 13.5.
    cabine.moveTo(13.5, 9);
    cabine.lineTo(18, 9);
    cabine.lineTo(21.5, 12.5);
    cabine.lineTo(21.5, 16);
    cabine.lineTo(13.5, 16);
    p.drawPath(cabine);
    p.drawEllipse(QPointF(7, 18), 2, 2);
    p.drawEllipse(QPointF(17.5, 18), 2, 2);
}

void traceChariot(QPainter& p, const QColor&, Glyphe) {
    QPainterPath panier;
    panier.moveTo(2.5, 4);
    panier.lineTo(5, 4);
    panier.lineTo(7.5, 15);
    panier.lineTo(18, 15);
    panier.lineTo(20.5, 7.5);
    panier.lineTo(6, 7.5);
    p.drawPath(panier);
    p.drawEllipse(QPointF(9, 19), 1.5, 1.5);
    p.drawEllipse(QPointF(17, 19), 1.5, 1.5);
}

// Three lines, each after a check mark.
void traceListeCochee(QPainter& p, const QColor&, Glyphe) {
    for (const qreal y : {6.0, 12.0, 18.0}) {
        // The tick is placed from the row's own y: for y = 6 it goes (3, 6), (4.5, 7.5), (7.5,
        // 4.5).
        p.drawLine(QPointF(3, y), QPointF(4.5, y + 1.5));
        p.drawLine(QPointF(4.5, y + 1.5), QPointF(7.5, y - 1.5));
        p.drawLine(QPointF(11, y), QPointF(21, y));
    }
}

void traceSablier(QPainter& p, const QColor&, Glyphe) {
    p.drawLine(QPointF(5.5, 3), QPointF(18.5, 3));
    p.drawLine(QPointF(5.5, 21), QPointF(18.5, 21));
    QPainterPath verre;
    verre.moveTo(7, 3);
    verre.lineTo(7, 6.5);
    verre.lineTo(12, 12);
    verre.lineTo(7, 17.5);
    verre.lineTo(7, 21);
    // Starts a second subpath for the right side, so no line joins the foot of the left side to
    // the top of the right one. Both sides pass through (12, 12), the neck.
    verre.moveTo(17, 3);
    verre.lineTo(17, 6.5);
    verre.lineTo(12, 12);
    verre.lineTo(17, 17.5);
    verre.lineTo(17, 21);
    p.drawPath(verre);
}

using Trace = void (*)(QPainter&, const QColor&, Glyphe);

// One entry per glyph, in the order of the enumeration.
constexpr std::array<Trace, 101> traces{
    tracePersonne,              // Personne
    traceCadenas,               // Cadenas
    traceOeil,                  // Oeil
    traceOeil,                  // OeilBarre
    traceMarteau,               // Marteau
    traceConnexion,             // Connexion
    traceDeconnexion,           // Deconnexion
    traceEclair,                // Eclair
    traceBouclier,              // Bouclier
    traceHorsLigne,             // HorsLigne
    traceVitesse,               // Vitesse
    traceValider,               // Valider
    traceActualiser,            // Actualiser
    traceErreur,                // Erreur
    traceMotDePasse,            // MotDePasse
    traceMenu,                  // Menu
    traceParametres,            // Parametres
    traceMagasin,               // Magasin
    traceLangue,                // Langue
    tracePalette,               // Palette
    traceDocument,              // Document
    traceFermer,                // Fermer
    traceRetour,                // Retour
    traceRecherche,             // Recherche
    traceAjoutBoite,            // AjoutBoite
    traceClavier,               // Clavier
    tracePause,                 // Pause
    traceLecture,               // Lecture
    traceChangerCamera,         // ChangerCamera
    traceEnregistrer,           // Enregistrer
    traceRestaurer,             // Restaurer
    traceHistorique,            // Historique
    traceEntreprise,            // Entreprise
    traceEntreprise,            // EntrepriseContour
    traceEtoile,                // Etoile
    traceEtoileContour,         // EtoileContour
    traceBoutique,              // Boutique
    traceModifier,              // Modifier
    traceChevron,               // Chevron
    tracePersonneAjout,         // PersonneAjout
    tracePersonneBarree,        // PersonneBarree
    traceAdministrateur,        // Administrateur
    traceUtilisateurs,          // Utilisateurs
    traceCle,                   // Cle
    traceCloche,                // Cloche
    traceDevise,                // Devise
    traceInformation,           // Information
    traceImprimante,            // Imprimante
    traceEffacer,               // Effacer
    tracePlus,                  // Plus
    tracePlusDeMenu,            // PlusDeMenu
    traceScannerQr,             // ScannerQr
    traceValiderCercle,         // ValiderCercle
    traceAideCercle,            // AideCercle
    traceInterdit,              // Interdit
    traceErreurCercle,          // ErreurCercle
    tracePauseCercle,           // PauseCercle
    traceRecu,                  // Recu
    traceCadenasOuvert,         // CadenasOuvert
    traceCadenasFerme,          // CadenasFerme
    traceFlecheEntree,          // FlecheEntree
    traceFlecheSortie,          // FlecheSortie
    tracePortefeuille,          // Portefeuille
    traceCouches,               // Couches
    traceInterditBarre,         // InterditBarre
    traceAnnuler,               // Annuler
    traceAttention,             // Attention
    traceBillets,               // Billets
    traceCaisse,                // Caisse
    traceCalendrier,            // Calendrier
    traceBoite,                 // Boite
    traceAvertissement,         // Avertissement
    traceErreurPleine,          // ErreurPleine
    traceCorbeille,             // Corbeille
    traceCrayon,                // Crayon
    traceScanner,               // Scanner
    traceGenerer,               // Generer
    traceVerifier,              // Verifier
    traceCopier,                // Copier
    traceImage,                 // Image
    traceFlecheEntreeDiagonale, // FlecheEntreeDiagonale
    traceFlecheSortieDiagonale, // FlecheSortieDiagonale
    traceFlecheDouble,          // FlecheDouble
    traceMenuPoints,            // MenuPoints
    traceBalai,                 // Balai
    traceCalendrierJours,       // CalendrierJours
    traceCalendrierBarre,       // CalendrierBarre
    traceCalendrierCoche,       // CalendrierCoche
    traceMinuteur,              // Minuteur
    traceAlerte,                // Alerte
    traceErreurContour,         // ErreurContour
    traceArgentBarre,           // ArgentBarre
    traceTri,                   // Tri
    traceReglage,               // Reglage
    traceTableauDeBord,         // TableauDeBord
    traceGraphique,             // Graphique
    traceTendance,              // Tendance
    traceCamion,                // Camion
    traceChariot,               // Chariot
    traceListeCochee,           // ListeCochee
    traceSablier,               // Sablier
};
// Ties the declared size to the last enumerator, so Sablier must stay last or be replaced here. It
// checks neither the order of the entries nor how many are written: a list shorter than 101 would
// still compile, with null pointers at its end. A new glyph needs its enumerator, its entry at the
// same position and the new size.
static_assert(traces.size() == static_cast<std::size_t>(Glyphe::Sablier) + 1);

} // namespace

// Draws the glyph in the largest square that fits in the zone, centred. For a zone 48 by 24 at the
// origin, cote is 24, the shift is (12, 0) and the scale is 1. The painter comes back to the
// caller in the state it had.
void Glyphes::dessiner(QPainter& p, const QRectF& zone, Glyphe glyphe, const QColor& couleur) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal cote = qMin(zone.width(), zone.height());
    // The move must come before the scaling, as its values are in the zone's units and not in grid
    // units.
    p.translate(zone.center().x() - cote / 2, zone.center().y() - cote / 2);
    p.scale(cote / 24.0, cote / 24.0);
    // The width is in grid units and scales with the glyph: 2 pixels on a square of 24, 1 on a
    // square of 12. Many glyphs rely on the round caps for their dots and corners.
    QPen trait(couleur, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trait);
    p.setBrush(Qt::NoBrush);
    // at checks the index: a value beyond the table throws std::out_of_range instead of calling
    // through a stray pointer. The glyph is passed on for the functions that serve two entries.
    traces.at(static_cast<std::size_t>(glyphe))(p, couleur, glyphe);
    p.restore();
}

QIcon Glyphes::icone(Glyphe glyphe, const QColor& couleur) {
    // QIcon takes ownership of the engine. Nothing is drawn here; that waits until the icon is
    // painted or asked for a pixmap.
    return QIcon(new MoteurGlyphe(glyphe, couleur));
}

// cote is in logical units and ratio turns it into pixels: 24 at 1.5 gives a picture of 36 by 36.
// The lambda may capture by reference because enCache runs it before returning.
QPixmap Glyphes::pixmap(Glyphe glyphe, const QColor& couleur, int cote, qreal ratio) {
    return enCache(cleGlyphe("pixmap", glyphe, couleur, QSizeF(cote, cote), ratio), [&] {
        QPixmap pm(QSize(cote, cote) * ratio);
        // Set before the painter opens, so that drawing uses logical units: the rectangle from 0
        // to cote then covers the whole picture at any ratio.
        pm.setDevicePixelRatio(ratio);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        dessiner(p, QRectF(0, 0, cote, cote), glyphe, couleur);
        // Ends painting before the pixmap leaves the lambda, so no painter is active on it when it
        // is returned and cached.
        p.end();
        return pm;
    });
}

// Same steps as pixmap, with a disc of colour fond under the glyph. The background is part of the
// key, so the same glyph on two backgrounds gets two entries.
QPixmap Glyphes::pastille(Glyphe glyphe, const QColor& couleur, const QColor& fond, int cote, qreal ratio) {
    return enCache(cleGlyphe("pastille", glyphe, couleur, QSizeF(cote, cote), ratio, fond), [&] {
        QPixmap pm(QSize(cote, cote) * ratio);
        pm.setDevicePixelRatio(ratio);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        // Needed for the disc itself: the hint that dessiner sets is undone when it returns and
        // covers the glyph alone.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fond);
        p.drawEllipse(QRectF(0, 0, cote, cote));
        // The glyph takes 55 percent of the disc's width, centred: for cote 40 that is 22, with 9
        // left on each side.
        const qreal interieur = cote * 0.55;
        dessiner(p, QRectF((cote - interieur) / 2, (cote - interieur) / 2, interieur, interieur), glyphe,
                 couleur);
        p.end();
        return pm;
    });
}

// Glyph on a pale disc of its own colour. Unlike pastille it draws anew at each call, without the
// cache, and at a fixed ratio of 2: cote 40 gives 80 by 80 pixels.
QPixmap Glyphes::pastilleTeintee(Glyphe glyphe, const QColor& couleur, int cote) {
    QColor pale = couleur;
    // Replaces the alpha on the copy, so the disc is faint while the glyph keeps the colour as
    // given.
    pale.setAlphaF(0.12F);
    QPixmap pm(QSize(cote, cote) * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pale);
    p.drawEllipse(QRectF(0, 0, cote, cote));
    // The margin is taken on both sides, which leaves 52 percent for the glyph: for cote 50, a
    // margin of 12 and a glyph 26 wide.
    const qreal marge = cote * 0.24;
    dessiner(p, QRectF(marge, marge, cote - 2 * marge, cote - 2 * marge), glyphe, couleur);
    return pm;
}

} // namespace zelvan
