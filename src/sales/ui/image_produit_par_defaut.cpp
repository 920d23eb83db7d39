/*
 * Keeps all the drawing in a static method that needs only a painter and a rectangle, so the same
 * placeholder can be drawn without a widget. paintEvent hands it the whole widget, whose size the
 * constructor fixes.
 */
#include "sales/ui/image_produit_par_defaut.h"

#include "ui/theme/couleurs_pages.h"
#include "ui/theme/glyphes.h"

#include <QPainter>
#include <QPainterPath>

namespace zelvan {

ImageProduitParDefaut::ImageProduitParDefaut(int cote, QWidget* parent) : QWidget(parent) {
    setFixedSize(cote, cote);
    setObjectName(QStringLiteral("image-produit-defaut"));
}

void ImageProduitParDefaut::dessiner(QPainter& painter, const QRect& zone) {
    // Paired with restore below, so the caller's painter does not keep the antialiasing hint.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath chemin;
    chemin.addRoundedRect(QRectF(zone), 10, 10);
    painter.fillPath(chemin, CouleursPages::couleur(CouleursPages::fondImageProduit));
    // 45 percent of the width in whole pixels: 58 gives 26.
    const int cote = zone.width() * 45 / 100;
    const QRectF glyphe(zone.center().x() - cote / 2.0, zone.center().y() - cote / 2.0, cote, cote);
    Glyphes::dessiner(painter, glyphe, Glyphes::Glyphe::Boite,
                      CouleursPages::couleur(CouleursPages::glypheImageProduit));
    painter.restore();
}

void ImageProduitParDefaut::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    dessiner(painter, rect());
}

} // namespace zelvan
