/*
 * Draws the icons of list and administration pages as vector strokes. A caller either paints one
 * into a zone of its own painter through dessiner, or asks icone for a ready QIcon, which runs
 * dessiner over two transparent pixmaps. The star and person helpers work in grid units, so their
 * shapes only come out at the right size and place under the transform that dessiner sets. Nothing
 * is kept between calls.
 */
#include "ui/theme/glyphes_liste.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace zelvan {

namespace {

// Builds a five-pointed star from ten vertices 36 degrees apart, alternating between the outer and
// the inner radius. It only returns the path, so the brush set by the caller decides between the
// solid and the outlined star.
QPainterPath etoile() {
    QPainterPath chemin;
    for (int i = 0; i < 10; ++i) {
        const qreal rayon = (i % 2 == 0) ? 9.5 : 4.2;
        // Starting at minus 90 degrees puts the first tip straight up, as y grows downwards: i = 0
        // gives (12, 3). The centre sits at y = 12.5 because the star reaches 9.5 above it but
        // only about 7.7 below.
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

// Strokes a head and shoulders with the pen and brush in force. The unshifted figure is centred on
// x = 10, so dx = 2 centres it on the grid, while a negative dx frees room on the right for a plus
// sign or a second head.
void personne(QPainter& p, qreal dx = 0) {
    p.drawEllipse(QPointF(10 + dx, 8), 3.6, 3.6);
    QPainterPath corps;
    corps.moveTo(3.5 + dx, 20);
    corps.cubicTo(3.5 + dx, 14, 16.5 + dx, 14, 16.5 + dx, 20);
    p.drawPath(corps);
}

} // namespace

// Width and height are scaled separately, so a zone that is not square stretches the glyph. The
// cases may change pen and brush freely because the final restore undoes it; they must leave by
// break, as a return would skip that restore.
void GlyphesListe::dessiner(QPainter& p, const QRectF& zone, Glyphe glyphe, const QColor& couleur) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(zone.topLeft());
    p.scale(zone.width() / 24.0, zone.height() / 24.0);
    // The pen width is in grid units and grows with the glyph: a 48 pixel zone gives strokes 4
    // pixels thick.
    QPen trait(couleur, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trait);
    p.setBrush(Qt::NoBrush);
    switch (glyphe) {
    case Glyphe::Recherche:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
        break;
    case Glyphe::Historique: {
        // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise. From
        // 200 degrees, a sweep of 320 leaves a 40 degree gap at the lower left.
        p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -320 * 16);
        p.drawLine(QPointF(12, 8), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15, 14));
        p.drawLine(QPointF(3.5, 9), QPointF(5, 12.5));
        p.drawLine(QPointF(5, 12.5), QPointF(8, 10.5));
        break;
    }
    case Glyphe::Entreprise:
    case Glyphe::EntrepriseContour: {
        if (glyphe == Glyphe::Entreprise) {
            p.setBrush(couleur);
        }
        p.drawRect(QRectF(4, 4, 9, 16));
        p.drawRect(QRectF(13, 9, 7, 11));
        // The windows need white to show on the solid building, and the glyph colour on the
        // outlined one. The walls are drawn before this pen change and keep the thicker stroke.
        p.setPen(QPen(glyphe == Glyphe::Entreprise ? Qt::white : couleur, 1.6));
        for (int ligne = 0; ligne < 3; ++ligne) {
            p.drawPoint(QPointF(7, 8 + ligne * 4));
            p.drawPoint(QPointF(10, 8 + ligne * 4));
        }
        p.drawPoint(QPointF(16.5, 13));
        p.drawPoint(QPointF(16.5, 16.5));
        break;
    }
    case Glyphe::Etoile:
        p.setBrush(couleur);
        p.drawPath(etoile());
        break;
    case Glyphe::EtoileContour:
        p.drawPath(etoile());
        break;
    case Glyphe::Boutique: {
        QPainterPath auvent;
        auvent.moveTo(3, 9);
        auvent.lineTo(5, 4);
        auvent.lineTo(19, 4);
        auvent.lineTo(21, 9);
        auvent.closeSubpath();
        p.drawPath(auvent);
        p.drawRect(QRectF(5, 9, 14, 11));
        p.drawRect(QRectF(10, 14, 4, 6));
        break;
    }
    case Glyphe::Modifier: {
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
    case Glyphe::Chevron:
        p.drawLine(QPointF(9, 5), QPointF(16, 12));
        p.drawLine(QPointF(16, 12), QPointF(9, 19));
        break;
    case Glyphe::PersonneAjout:
        personne(p, -1);
        p.drawLine(QPointF(19, 7), QPointF(19, 13));
        p.drawLine(QPointF(16, 10), QPointF(22, 10));
        break;
    case Glyphe::PersonneBarree:
        personne(p, 2);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case Glyphe::Administrateur: {
        QPainterPath bouclier;
        bouclier.moveTo(12, 3);
        bouclier.lineTo(19.5, 6);
        bouclier.cubicTo(19.5, 13, 17, 18, 12, 21);
        bouclier.cubicTo(7, 18, 4.5, 13, 4.5, 6);
        bouclier.closeSubpath();
        p.drawPath(bouclier);
        p.drawEllipse(QPointF(12, 10), 2.2, 2.2);
        p.drawLine(QPointF(8.5, 16), QPointF(15.5, 16));
        break;
    }
    case Glyphe::Utilisateurs:
        personne(p, -2);
        p.drawEllipse(QPointF(17, 8.5), 2.8, 2.8);
        p.drawArc(QRectF(14, 13, 8, 10), 0, 180 * 16);
        break;
    case Glyphe::Cle:
        p.drawEllipse(QPointF(8, 12), 4, 4);
        p.drawLine(QPointF(12, 12), QPointF(21, 12));
        p.drawLine(QPointF(18, 12), QPointF(18, 15.5));
        p.drawLine(QPointF(21, 12), QPointF(21, 15));
        break;
    case Glyphe::Cloche: {
        QPainterPath cloche;
        cloche.moveTo(5, 17);
        cloche.lineTo(19, 17);
        cloche.cubicTo(17, 15, 17.5, 12, 17.5, 10);
        cloche.cubicTo(17.5, 6.5, 15, 4.5, 12, 4.5);
        cloche.cubicTo(9, 4.5, 6.5, 6.5, 6.5, 10);
        // The last curve returns to the starting point (5, 17), so the outline is complete without
        // closing the path.
        cloche.cubicTo(6.5, 12, 7, 15, 5, 17);
        p.drawPath(cloche);
        p.drawLine(QPointF(10, 20.5), QPointF(14, 20.5));
        break;
    }
    case Glyphe::Devise:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(12, 6.5), QPointF(12, 17.5));
        // Two arcs of 240 degrees form an S: the upper one is open on the right and the lower one
        // on the left, and both end on the vertical bar near the middle.
        p.drawArc(QRectF(8.5, 8, 7, 4.5), 30 * 16, 240 * 16);
        p.drawArc(QRectF(8.5, 11.5, 7, 4.5), 210 * 16, 240 * 16);
        break;
    case Glyphe::Information:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        // A point takes the width and cap of the pen, so the round cap makes this a dot 2.6 units
        // across.
        p.setPen(QPen(couleur, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(12, 7.5));
        break;
    case Glyphe::Imprimante:
        p.drawRect(QRectF(7, 3.5, 10, 5));
        p.drawRoundedRect(QRectF(3.5, 8.5, 17, 8), 2, 2);
        p.drawRect(QRectF(7, 14, 10, 6.5));
        break;
    case Glyphe::Effacer:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10.5, 3.5));
        p.drawLine(QPointF(10.5, 3.5), QPointF(13.5, 3.5));
        p.drawLine(QPointF(13.5, 3.5), QPointF(14.5, 6.5));
        p.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case Glyphe::Plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyphe::PlusDeMenu:
        p.setPen(QPen(couleur, 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(12, 5.5));
        p.drawPoint(QPointF(12, 12));
        p.drawPoint(QPointF(12, 18.5));
        break;
    case Glyphe::Enregistrer:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawRect(QRectF(8, 4, 8, 5));
        p.drawRect(QRectF(7.5, 13, 9, 7));
        break;
    }
    p.restore();
}

// Renders the glyph at 24 and 48 pixels for QIcon to choose from. Other sizes are derived from
// these two bitmaps, not redrawn.
QIcon GlyphesListe::icone(Glyphe glyphe, const QColor& couleur) {
    QIcon icone;
    for (const int cote : {24, 48}) {
        QPixmap image(cote, cote);
        image.fill(Qt::transparent);
        QPainter p(&image);
        dessiner(p, QRectF(0, 0, cote, cote), glyphe, couleur);
        // Painting has to be finished before the pixmap is handed to the icon.
        p.end();
        icone.addPixmap(image);
    }
    return icone;
}

} // namespace zelvan
