/*
 * Keeps the latest picture and the aiming frame's settings, and composes them at each paint:
 * black, then the picture, then the frame. The setters only store and call update(), so pictures
 * that arrive between two paints replace one another.
 */
#include "ui/theme/live_image_view.h"

#include <QPainter>

namespace zelvan {

LiveImageView::LiveImageView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent must cover the whole widget itself, hence
    // its black fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LiveImageView::setImage(const QImage& image) {
    m_image = image;
    update();
}

void LiveImageView::effacer() {
    m_image = QImage();
    update();
}

void LiveImageView::setCadreVisee(const QSize& taille, int epaisseur, int rayon) {
    m_cadre = taille;
    m_epaisseur = epaisseur;
    m_rayon = rayon;
    update();
}

QRect LiveImageView::zoneCadreVisee() const {
    if (m_cadre.isEmpty()) {
        return {};
    }
    return QRect(QPoint((width() - m_cadre.width()) / 2, (height() - m_cadre.height()) / 2), m_cadre);
}

void LiveImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_image.isNull() && width() > 0 && height() > 0) {
        // Cover: scale until both sides are filled, then crop the overflow evenly.
        const QSizeF source = m_image.size();
        // A 640 by 480 picture in a 300 by 300 widget gives max(0.469, 0.625) = 0.625, so a 480 by
        // 480 part is shown, starting at x 80.
        const qreal echelle = qMax(width() / source.width(), height() / source.height());
        const QSizeF vue(width() / echelle, height() / echelle);
        const QRectF decoupe(
            QPointF((source.width() - vue.width()) / 2, (source.height() - vue.height()) / 2), vue);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), m_image, decoupe);
    }
    if (!m_cadre.isEmpty()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, m_epaisseur));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle is inset by half the width (1.5 for 3) to
        // keep the border inside zoneCadreVisee().
        const qreal demi = m_epaisseur / 2.0;
        p.drawRoundedRect(QRectF(zoneCadreVisee()).adjusted(demi, demi, -demi, -demi), m_rayon, m_rayon);
    }
}

} // namespace zelvan
