#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace zelvan {

// The symbologies the documents and labels print.
enum class TypeSymbole { ean13, ean8, upcA, code39, code128, qr };

// An encoded symbol, ready to draw any number of times: its bars or modules as rectangles in
// the symbol's own units, with no human-readable text and no quiet zone.
struct SymboleCodeBarres {
    TypeSymbole type = TypeSymbole::qr;
    double largeur = 0.0;
    double hauteur = 0.0;
    QList<QRectF> rectangles;

    bool estVide() const { return rectangles.isEmpty(); }
    // Fills the rectangles in black, scaled into `cible` (a QR code keeps its square, centred
    // in it; linear codes are stretched to it). Drawn as vector shapes, so a PDF stays vector.
    void dessiner(QPainter& peintre, const QRectF& cible) const;
};

// Encodes with zint (ZBarcode_Encode, then ZBarcode_Buffer_Vector). A QR code takes error
// correction level L and the data as bytes; EAN and UPC data are their digits (the check
// digit computed when left out). Throws ArgumentError with zint's reason when the data does
// not fit the symbology.
class BarcodeRenderer {
public:
    static SymboleCodeBarres preparer(TypeSymbole type, const QByteArray& donnees);
};

} // namespace zelvan
