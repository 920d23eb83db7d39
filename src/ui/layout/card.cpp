#include "ui/layout/card.h"

#include "ui/forms/form_style.h"
#include "ui/layout/surface_en_cache.h"

#include <QPainter>
#include <QVBoxLayout>

namespace zelvan {

Card::Card(QWidget* parent) : QFrame(parent), m_contenu(new QVBoxLayout(this)), m_rayon(FormStyle::rayon) {
    m_contenu->setContentsMargins(24, 24, 24, 24);
    m_contenu->setSpacing(FormStyle::espacement);
}

void Card::setCouleurs(const QColor& fond, const QColor& bordure) {
    m_fond = fond;
    m_bordure = bordure;
    update();
}

void Card::setRayon(int rayon) {
    m_rayon = rayon;
    update();
}

void Card::setOmbre(bool ombre) {
    m_ombre = ombre;
    // The shadow is drawn inside the widget, so the content moves in by its depth.
    const QMargins m = m_contenu->contentsMargins();
    const int d = ombre ? 6 : -6;
    m_contenu->setContentsMargins(m.left(), m.top(), m.right(), m.bottom() + d);
    update();
}

namespace {

// The card's surface: its shadow when it has one, its fill and its border.
void dessinerSurface(QPainter& p, const QRect& rect, const QColor& fond, const QColor& bordure, int rayon,
                     bool ombre) {
    p.setRenderHint(QPainter::Antialiasing);
    QRectF zone = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (ombre) {
        zone.adjust(0, 0, 0, -6);
        for (int i = 6; i > 0; --i) {
            QColor teinte(0, 0, 0, 6);
            p.setPen(Qt::NoPen);
            p.setBrush(teinte);
            p.drawRoundedRect(zone.translated(0, i * 0.8).adjusted(-i * 0.3, 0, i * 0.3, 0), rayon + i,
                              rayon + i);
        }
    }
    p.setPen(bordure.alpha() ? QPen(bordure, 1) : Qt::NoPen);
    p.setBrush(fond);
    p.drawRoundedRect(zone, rayon, rayon);
}

// Past this many device pixels a card is painted directly: its copy would crowd the shared
// pixmap cache out.
constexpr qint64 kPixelsCopieMax = 600'000;

} // namespace

void Card::paintEvent(QPaintEvent*) {
    const QColor fond = m_fond.isValid() ? m_fond : FormStyle::surface(FormStyle::palettePour(this));
    const QColor bordure =
        m_bordure.isValid() ? m_bordure : FormStyle::primaire(FormStyle::palettePour(this));
    QPainter p(this);
    // Drawn once per size, colours, radius and shadow, then copied.
    peindreDepuisCache(p, *this,
                       QStringLiteral("zelvan-card-%1-%2-%3-%4")
                           .arg(fond.rgba(), 0, 16)
                           .arg(bordure.rgba(), 0, 16)
                           .arg(m_rayon)
                           .arg(m_ombre ? 1 : 0),
                       kPixelsCopieMax, [&](QPainter& peintre) {
                           dessinerSurface(peintre, rect(), fond, bordure, m_rayon, m_ombre);
                       });
}

} // namespace zelvan
