#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace zelvan::test {

// The symbologies the tests print with the barcode library.
// `gs1_128` and `gs1Qr` take their data as zint's GS1 input: "[01]05412345678908[10]ABC".
enum class Symbologie { ean13, ean8, upcA, code128, code39, qr, gs1_128, gs1Qr };

// A printed barcode as a picture, black on white with its quiet zones, no human-readable
// text; `echelle` widens the modules. Fails the running test when the data is refused.
QImage imageCodeBarres(Symbologie symbologie, const QString& donnees, float echelle = 2.0F);
// The barcodes side by side, centred on a white picture of the camera's size, as a
// camera frame holding them would be. Fails the running test when they do not fit.
QImage imageCamera(const QList<QImage>& codes, int largeur = 1280, int hauteur = 720);

} // namespace zelvan::test
