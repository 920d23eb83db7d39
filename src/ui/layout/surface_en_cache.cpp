/*
 * Paints a widget's surface from a cached pixmap, calling the drawing function only on a cache
 * miss or for a surface that is empty or too large to cache.
 */
#include "ui/layout/surface_en_cache.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QWidget>

namespace zelvan {

void peindreDepuisCache(QPainter& p, const QWidget& widget, const QString& cle, qint64 pixelsMax,
                        const std::function<void(QPainter&)>& dessiner) {
    const qreal ratio = widget.devicePixelRatioF();
    const QSize taille = QSizeF(widget.size() * ratio).toSize();
    // The product is taken in 64 bits so that two large sides cannot overflow an int. At ratio
    // 1.5, 100 by 40 counts as 150 by 60, or 9000 pixels.
    if (taille.isEmpty() || static_cast<qint64>(taille.width()) * taille.height() > pixelsMax) {
        dessiner(p);
        return;
    }
    const QString cleComplete =
        cle + QStringLiteral("-%1x%2-%3").arg(widget.width()).arg(widget.height()).arg(ratio);
    QPixmap surface;
    if (!QPixmapCache::find(cleComplete, &surface)) {
        surface = QPixmap(taille);
        surface.setDevicePixelRatio(ratio);
        surface.fill(Qt::transparent);
        QPainter peintre(&surface);
        dessiner(peintre);
        // Painting must end before the pixmap is handed to the cache.
        peintre.end();
        QPixmapCache::insert(cleComplete, surface);
    }
    p.drawPixmap(0, 0, surface);
}

} // namespace zelvan
