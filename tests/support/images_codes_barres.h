#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace zelvan::test {

// The symbologies the tests print with the barcode library.
enum class Symbologie { ean13, ean8, upcA, code128, code39, qr };

// A printed barcode as a picture, black on white with its quiet zones, no human-readable
// text; `echelle` widens the modules. Fails the running test when the data is refused.
QImage imageCodeBarres(Symbologie symbologie, const QString& donnees, float echelle = 2.0F);
// The barcodes side by side, centred on a white picture of the camera's size, as a
// camera frame holding them would be. Fails the running test when they do not fit.
QImage imageCamera(const QList<QImage>& codes, int largeur = 1280, int hauteur = 720);

} // namespace zelvan::test
