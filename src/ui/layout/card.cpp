#include "ui/layout/card.h"

#include "ui/forms/form_style.h"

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

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF zone = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_ombre) {
        zone.adjust(0, 0, 0, -6);
        for (int i = 6; i > 0; --i) {
            QColor ombre(0, 0, 0, 6);
            p.setPen(Qt::NoPen);
            p.setBrush(ombre);
            p.drawRoundedRect(zone.translated(0, i * 0.8).adjusted(-i * 0.3, 0, i * 0.3, 0), m_rayon + i,
                              m_rayon + i);
        }
    }
    const QColor fond = m_fond.isValid() ? m_fond : FormStyle::surface(FormStyle::palettePour(this));
    const QColor bordure =
        m_bordure.isValid() ? m_bordure : FormStyle::primaire(FormStyle::palettePour(this));
    p.setPen(bordure.alpha() ? QPen(bordure, 1) : Qt::NoPen);
    p.setBrush(fond);
    p.drawRoundedRect(zone, m_rayon, m_rayon);
}

} // namespace zelvan
