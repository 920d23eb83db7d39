/*
 * Loads a product's picture once in setProduit() and keeps it as a pixmap, which paintEvent()
 * hands to the static dessiner(); that one uses no member, so other painters can call it too.
 */
#include "sales/ui/image_produit.h"

#include "sales/ui/image_produit_par_defaut.h"

#include <QPainter>
#include <QPainterPath>

namespace zelvan {

ImageProduit::ImageProduit(const Produit& produit, const ImagesProduits& images, QWidget* parent)
    : QWidget(parent), m_images(images) {
    setFixedSize(cote, cote);
    setObjectName(QStringLiteral("image-produit"));
    setProduit(produit);
}

void ImageProduit::setProduit(const Produit& produit) {
    // The same path keeps the loaded pixmap, so a file replaced under that path is not read again.
    // An empty path goes on and clears the picture.
    if (produit.imagePath == m_chemin && !m_chemin.isEmpty()) {
        return;
    }
    m_chemin = produit.imagePath;
    // Cleared first, so that a failed read does not leave the previous product's picture.
    m_image = QPixmap();
    if (!m_chemin.isEmpty()) {
        // Read a little larger than the square so that a picture wider than high still
        // covers it once scaled; the reader refuses what lies outside the folder.
        const QImage image = m_images.lire(m_chemin, cote * 4);
        if (!image.isNull()) {
            m_image = QPixmap::fromImage(image);
        }
    }
    update();
}

void ImageProduit::dessiner(QPainter& painter, const QRect& zone, const QPixmap& image) {
    if (image.isNull()) {
        ImageProduitParDefaut::dessiner(painter, zone);
        return;
    }
    // Saved and restored so that the clip and hints do not stay on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath chemin;
    chemin.addRoundedRect(QRectF(zone), 10, 10);
    painter.setClipPath(chemin);
    // A picture of 200 by 100 becomes 116 by 58 here; the clip cuts the extra width.
    const QSizeF taille = QSizeF(image.size()).scaled(QSizeF(zone.size()), Qt::KeepAspectRatioByExpanding);
    const QRectF cible(zone.center().x() - taille.width() / 2.0 + 0.5,
                       zone.center().y() - taille.height() / 2.0 + 0.5, taille.width(), taille.height());
    painter.drawPixmap(cible, image, QRectF(image.rect()));
    painter.restore();
}

void ImageProduit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    dessiner(painter, rect(), m_image);
}

} // namespace zelvan
