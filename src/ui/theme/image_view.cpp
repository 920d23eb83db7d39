/*
 * Loads the image once at construction and fits it to the widget at each paint; a failed load
 * leaves a null pixmap, which paints nothing.
 */
#include "ui/theme/image_view.h"

#include <QPainter>

namespace zelvan {

ImageView::ImageView(const QString& chemin, QWidget* parent)
    : QWidget(parent), m_chemin(chemin), m_image(chemin) {}

void ImageView::setTailleFixe(const QSize& taille) {
    setFixedSize(taille);
    updateGeometry();
}

QSize ImageView::sizeHint() const {
    return m_image.isNull() ? QSize(0, 0) : m_image.size() / 4;
}

void ImageView::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 400 by 200 image in a 100 by 100 widget becomes 100 by 50, placed at (0, 25).
    const QSize cible = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect zone(QPoint((width() - cible.width()) / 2, (height() - cible.height()) / 2), cible);
    p.drawPixmap(zone, m_image);
}

} // namespace zelvan
