/*
 * Paints one glyph in a square of fixed side, over a pale disc when the avatar form is asked for,
 * and repaints when the glyph or the colour changes.
 */
#include "stock/ui/vue_icone_stock.h"

#include <QPainter>

namespace zelvan {

VueIconeStock::VueIconeStock(Glyphes::Glyphe icone, int cote, bool avatar, QWidget* parent)
    : QWidget(parent), m_icone(icone), m_cote(cote), m_avatar(avatar), m_couleur(0x06, 0x47, 0xC8) {
    setFixedSize(cote, cote);
}

void VueIconeStock::setIcone(Glyphes::Glyphe icone) {
    m_icone = icone;
    update();
}

void VueIconeStock::setCouleur(const QColor& couleur) {
    m_couleur = couleur;
    update();
}

void VueIconeStock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF zone(rect());
    if (m_avatar) {
        // Works on a copy, so the glyph keeps the full colour.
        QColor fond = m_couleur;
        fond.setAlphaF(0.12F);
        p.setPen(Qt::NoPen);
        p.setBrush(fond);
        p.drawEllipse(zone);
        // With a side of 40 the margin is 9.6, which leaves the glyph 20.8.
        const qreal marge = zone.width() * 0.24;
        zone.adjust(marge, marge, -marge, -marge);
    }
    Glyphes::dessiner(p, zone, m_icone, m_couleur);
}

} // namespace zelvan
