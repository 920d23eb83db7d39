#pragma once

#include "catalogue/produit.h"
#include "platform/images_produits.h"

#include <QPixmap>
#include <QWidget>

class QPainter;

namespace zelvan {

// A product's picture in a square of 58 with rounded corners, scaled to cover the square
// and cropped. Only a file of the products' picture folder is read; a missing path, a
// deleted file or one that does not decode shows the default picture.
class ImageProduit : public QWidget {
    Q_OBJECT
public:
    static constexpr int cote = 58;

    ImageProduit(const Produit& produit, const ImagesProduits& images, QWidget* parent = nullptr);

    void setProduit(const Produit& produit);
    // False: the default picture is shown.
    bool afficheImage() const { return !m_image.isNull(); }

    // `image` covering `zone`, cropped to its rounded square; the default picture when null.
    static void dessiner(QPainter& painter, const QRect& zone, const QPixmap& image);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ImagesProduits m_images;
    QString m_chemin;
    QPixmap m_image;
};

} // namespace zelvan
