/*
 * Draws small line glyphs as vectors and delivers them as icons, tinted round pixmaps or a
 * fixed-size widget. Each route ends in dessiner, which maps a 24 by 24 grid onto the requested
 * rectangle, so the shapes are written once in grid units and hold no pixel sizes. icone and
 * pastille paint into fresh transparent pixmaps, while VueIconeStock paints straight onto itself
 * from its stored glyph and colour. The round tint is computed in both pastille and paintEvent
 * with the same 0.12 opacity and 0.24 margin, so a change to one has to be repeated in the other.
 */
#include "stock/ui/icones_stock.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zelvan {

namespace {

// Builds a flat diamond 18 wide and 9 high whose top corner sits at y. With y = 3 the corners are
// (12, 3), (21, 7.5), (12, 12) and (3, 7.5), which leaves room below for the two open layers.
QPainterPath losange(qreal y) {
    QPainterPath chemin;
    chemin.moveTo(12, y);
    chemin.lineTo(21, y + 4.5);
    chemin.lineTo(12, y + 9);
    chemin.lineTo(3, y + 4.5);
    chemin.closeSubpath();
    return chemin;
}

// Draws the frame shared by the three calendar glyphs: the sheet, its header line at 9.5 and two
// rings crossing the top edge. It relies on the pen and the grid scale dessiner has already set,
// and leaves the area below 9.5 free for the mark of each variant.
void calendrier(QPainter& p) {
    p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
    p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
    p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
    p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
}

} // namespace

// Saves the painter first and restores it last, because the transform, pen and brush changed here
// would otherwise leak into the caller's next drawing. The two axes scale separately, so a zone
// that is not square stretches the glyph.
void IconesStock::dessiner(QPainter& p, const QRectF& zone, Icone icone, const QColor& couleur) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(zone.topLeft());
    p.scale(zone.width() / 24.0, zone.height() / 24.0);
    // The width is in grid units and scales with the zone: at 16 pixels the stroke is 2 × 16 / 24,
    // about 1.3 pixels. The round cap also turns each drawPoint below into a visible dot as wide
    // as the stroke.
    p.setPen(QPen(couleur, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icone) {
    case Icone::Couches: {
        p.drawPath(losange(3));
        QPainterPath bas;
        bas.moveTo(3, 12);
        bas.lineTo(12, 16.5);
        bas.lineTo(21, 12);
        // A second moveTo starts a separate stroke, so the two layers are not joined by a line.
        bas.moveTo(3, 16);
        bas.lineTo(12, 20.5);
        bas.lineTo(21, 16);
        p.drawPath(bas);
        break;
    }
    case Icone::Balai: {
        p.drawLine(QPointF(19.5, 3), QPointF(12.5, 11));
        QPainterPath brosse;
        brosse.moveTo(9.5, 9.5);
        brosse.lineTo(15, 14.5);
        brosse.lineTo(10, 21);
        brosse.lineTo(3, 14.5);
        brosse.closeSubpath();
        p.drawPath(brosse);
        p.drawLine(QPointF(6.5, 17.5), QPointF(9, 15.5));
        break;
    }
    case Icone::Calendrier:
        calendrier(p);
        p.drawPoint(QPointF(8, 13.5));
        p.drawPoint(QPointF(12, 13.5));
        p.drawPoint(QPointF(16, 13.5));
        p.drawPoint(QPointF(8, 17));
        break;
    case Icone::CalendrierBarre:
        calendrier(p);
        p.drawLine(QPointF(9.5, 12.5), QPointF(14.5, 17.5));
        p.drawLine(QPointF(14.5, 12.5), QPointF(9.5, 17.5));
        break;
    case Icone::CalendrierCoche:
        calendrier(p);
        p.drawLine(QPointF(8.5, 15), QPointF(11, 17.5));
        p.drawLine(QPointF(11, 17.5), QPointF(15.5, 12.5));
        break;
    case Icone::Minuteur:
        p.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
        p.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
        p.drawLine(QPointF(12, 13.5), QPointF(12, 9));
        break;
    case Icone::Alerte: {
        QPainterPath triangle;
        triangle.moveTo(12, 3.5);
        triangle.lineTo(21, 19.5);
        triangle.lineTo(3, 19.5);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 13.5));
        p.drawPoint(QPointF(12, 16.7));
        break;
    }
    case Icone::ErreurContour:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 12.5));
        p.drawPoint(QPointF(12, 16));
        break;
    case Icone::ArgentBarre:
        p.drawRoundedRect(QRectF(3, 6.5, 18, 11), 2, 2);
        p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
        break;
    case Icone::Tri:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 12), QPointF(15, 12));
        p.drawLine(QPointF(4, 17), QPointF(10, 17));
        break;
    case Icone::Corbeille:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
        p.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
        p.drawLine(QPointF(10, 10.5), QPointF(10, 16.5));
        p.drawLine(QPointF(14, 10.5), QPointF(14, 16.5));
        break;
    case Icone::Reglage:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        // The white fill hides the part of each bar that passes under its knob, so the bars must
        // be drawn before the knobs. The final restore drops this brush.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(9, 7), 2.5, 2.5);
        p.drawEllipse(QPointF(15, 17), 2.5, 2.5);
        break;
    case Icone::Plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Icone::Chevron:
        p.drawLine(QPointF(9.5, 6), QPointF(15.5, 12));
        p.drawLine(QPointF(15.5, 12), QPointF(9.5, 18));
        break;
    case Icone::Effacer:
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
        break;
    case Icone::Information:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.drawPoint(QPointF(12, 7.8));
        break;
    case Icone::Enregistrer:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawRect(QRectF(8, 4, 8, 5));
        p.drawRect(QRectF(7.5, 13, 9, 7));
        break;
    }
    p.restore();
}

// Paints the glyph afresh at four sizes instead of scaling one image, so the stroke stays sharp at
// each. QIcon does not enlarge a pixmap, so 48 is the largest size it can supply.
QIcon IconesStock::icone(Icone icone, const QColor& couleur) {
    QIcon resultat;
    for (const int cote : {16, 24, 32, 48}) {
        QPixmap image(cote, cote);
        image.fill(Qt::transparent);
        QPainter p(&image);
        dessiner(p, QRectF(0, 0, cote, cote), icone, couleur);
        p.end();
        resultat.addPixmap(image);
    }
    return resultat;
}

// Works in logical units on a pixmap with twice the pixels. For cote = 40 the image is 80 by 80
// pixels, the margin 9.6 and the glyph 20.8 wide, centred in the disc.
QPixmap IconesStock::pastille(Icone icone, const QColor& couleur, int cote) {
    QPixmap image(cote * 2, cote * 2);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QColor pale = couleur;
    pale.setAlphaF(0.12F);
    p.setPen(Qt::NoPen);
    p.setBrush(pale);
    p.drawEllipse(QRectF(0, 0, cote, cote));
    const qreal marge = cote * 0.24;
    dessiner(p, QRectF(marge, marge, cote - 2 * marge, cote - 2 * marge), icone, couleur);
    p.end();
    return image;
}

// The blue set here is the colour until setCouleur replaces it. The fixed size keeps layouts from
// stretching the square.
VueIconeStock::VueIconeStock(IconesStock::Icone icone, int cote, bool avatar, QWidget* parent)
    : QWidget(parent), m_icone(icone), m_cote(cote), m_avatar(avatar), m_couleur(0x06, 0x47, 0xC8) {
    setFixedSize(cote, cote);
}

void VueIconeStock::setIcone(IconesStock::Icone icone) {
    m_icone = icone;
    update();
}

void VueIconeStock::setCouleur(const QColor& couleur) {
    m_couleur = couleur;
    update();
}

// The margin is taken from the width for both axes, which centres the glyph because the widget is
// square. Without the avatar the glyph fills the whole widget.
void VueIconeStock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF zone(rect());
    if (m_avatar) {
        QColor fond = m_couleur;
        fond.setAlphaF(0.12F);
        p.setPen(Qt::NoPen);
        p.setBrush(fond);
        p.drawEllipse(zone);
        const qreal marge = zone.width() * 0.24;
        zone.adjust(marge, marge, -marge, -marge);
    }
    IconesStock::dessiner(p, zone, m_icone, m_couleur);
}

} // namespace zelvan
