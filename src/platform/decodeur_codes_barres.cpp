#include "platform/decodeur_codes_barres.h"

#include <QImage>
#include <ZXing/ReadBarcode.h>
#include <algorithm>

namespace zelvan {

namespace {

constexpr int kMaxCodesLineairesParImage = 4;

FormatCodeBarres formatDepuis(ZXing::BarcodeFormat format) {
    switch (format) {
    case ZXing::BarcodeFormat::EAN13:
        return FormatCodeBarres::ean13;
    case ZXing::BarcodeFormat::EAN8:
        return FormatCodeBarres::ean8;
    case ZXing::BarcodeFormat::UPCA:
        return FormatCodeBarres::upcA;
    case ZXing::BarcodeFormat::Code128:
        return FormatCodeBarres::code128;
    case ZXing::BarcodeFormat::Code39:
        return FormatCodeBarres::code39;
    case ZXing::BarcodeFormat::QRCode:
        return FormatCodeBarres::qr;
    default:
        return FormatCodeBarres::autre;
    }
}

// The text of one symbol. A GS1 symbol keeps its symbology identifier ("]C1" for GS1-128,
// "]d2" for GS1 DataMatrix, "]Q3" for GS1 QR) in front and its group separators (character
// 29) between variable-length elements: without them a reading of a batch followed by an
// expiry date cannot be split again.
QString texteDe(const ZXing::Result& resultat) {
    QString texte = QString::fromStdString(resultat.text());
    const QString identifiant = QString::fromStdString(resultat.symbologyIdentifier());
    if (identifiant == QLatin1String("]C1") || identifiant == QLatin1String("]d2") ||
        identifiant == QLatin1String("]Q3")) {
        texte.prepend(identifiant);
    }
    return texte;
}

struct Lue {
    DetectionCodeBarres detection;
    ZXing::Position position;
};

ZXing::DecodeHints hintsPour(ZXing::BarcodeFormats formats) {
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    return hints;
}

ZXing::ImageView vueDe(const QImage& gris) {
    return {gris.constBits(), gris.width(), gris.height(), ZXing::ImageFormat::Lum,
            static_cast<int>(gris.bytesPerLine())};
}

// The line readers (EAN, UPC, Code 128, Code 39) of the decoder library version we build
// on abort on an internal check when they look for several symbols in one picture and
// meet one symbol on many rows (a plain Code 128 is enough). So they are asked for one
// symbol at a time, and the columns of each symbol found are whitened before the next
// search.
void lireUnParUn(QImage gris, ZXing::BarcodeFormats formats, QList<Lue>& lues) {
    const ZXing::DecodeHints hints = hintsPour(formats).setMaxNumberOfSymbols(1);
    for (int n = 0; n < kMaxCodesLineairesParImage; ++n) {
        const ZXing::Result resultat = ZXing::ReadBarcode(vueDe(gris), hints);
        if (!resultat.isValid()) {
            return;
        }
        const DetectionCodeBarres detection{texteDe(resultat), formatDepuis(resultat.format())};
        const bool dejaLue =
            std::any_of(lues.begin(), lues.end(), [&](const Lue& lue) { return lue.detection == detection; });
        if (dejaLue) {
            return;
        }
        lues.append({detection, resultat.position()});
        int gauche = gris.width();
        int droite = 0;
        for (const ZXing::PointI& point : resultat.position()) {
            gauche = std::min(gauche, point.x);
            droite = std::max(droite, point.x);
        }
        const int marge = std::max(8, (droite - gauche) / 10);
        gauche = std::clamp(gauche - marge, 0, gris.width());
        droite = std::clamp(droite + marge, 0, gris.width());
        for (int y = 0; y < gris.height(); ++y) {
            std::fill(gris.scanLine(y) + gauche, gris.scanLine(y) + droite, uchar(255));
        }
    }
}

} // namespace

QList<DetectionCodeBarres> decoderCodesBarres(const QImage& image) {
    QList<DetectionCodeBarres> detections;
    if (image.isNull()) {
        return detections;
    }
    // The decoder reads luminance: one byte per pixel, rows as Qt aligns them.
    const QImage gris = image.format() == QImage::Format_Grayscale8
                            ? image
                            : image.convertToFormat(QImage::Format_Grayscale8);
    QList<Lue> lues;
    for (const ZXing::Result& resultat :
         ZXing::ReadBarcodes(vueDe(gris), hintsPour(ZXing::BarcodeFormat::QRCode))) {
        if (resultat.isValid()) {
            lues.append({{texteDe(resultat), formatDepuis(resultat.format())}, resultat.position()});
        }
    }
    lireUnParUn(gris, ZXing::BarcodeFormat::Code128 | ZXing::BarcodeFormat::Code39, lues);
    lireUnParUn(gris, ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::EAN8 | ZXing::BarcodeFormat::UPCA,
                lues);
    // Left to right, then top to bottom, by each symbol's top-left corner: one order for
    // symbols that the two searches found.
    std::stable_sort(lues.begin(), lues.end(), [](const Lue& a, const Lue& b) {
        const ZXing::PointI pa = a.position.topLeft();
        const ZXing::PointI pb = b.position.topLeft();
        return pa.x != pb.x ? pa.x < pb.x : pa.y < pb.y;
    });
    for (const Lue& lue : lues) {
        detections.append(lue.detection);
    }
    return detections;
}

} // namespace zelvan
