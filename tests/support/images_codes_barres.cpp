/*
 * Encodes data with zint into QImage pictures and paints such pictures in a row on a white frame.
 * A failed expectation marks the running test without stopping it, so both public functions still
 * return: imageCodeBarres a null image when zint refuses the data, imageCamera the frame it has.
 */
#include "support/images_codes_barres.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <memory>
#include <zint.h>

namespace zelvan::test {

namespace {
int idZint(Symbologie symbologie) {
    switch (symbologie) {
    // The number of digits in the data, not the enum value, decides between EAN-13 and EAN-8.
    case Symbologie::ean13:
    case Symbologie::ean8:
        return BARCODE_EANX;
    case Symbologie::upcA:
        return BARCODE_UPCA;
    case Symbologie::code128:
        return BARCODE_CODE128;
    case Symbologie::code39:
        return BARCODE_CODE39;
    case Symbologie::qr:
    case Symbologie::gs1Qr:
        return BARCODE_QRCODE;
    case Symbologie::gs1_128:
        return BARCODE_GS1_128;
    }
    return BARCODE_CODE128;
}
} // namespace

QImage imageCodeBarres(Symbologie symbologie, const QString& donnees, float echelle) {
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbole(ZBarcode_Create(), &ZBarcode_Delete);
    symbole->symbology = idZint(symbologie);
    symbole->scale = echelle;
    symbole->show_hrt = 0;
    const bool qr = symbologie == Symbologie::qr || symbologie == Symbologie::gs1Qr;
    symbole->height = qr ? 0.0F : 40.0F;
    if (symbologie == Symbologie::gs1_128 || symbologie == Symbologie::gs1Qr) {
        symbole->input_mode = GS1_MODE;
    }
    symbole->output_options |= BARCODE_QUIET_ZONES;
    const QByteArray octets = donnees.toUtf8();
    const int code =
        ZBarcode_Encode_and_Buffer(symbole.get(), reinterpret_cast<const unsigned char*>(octets.constData()),
                                   static_cast<int>(octets.size()), 0);
    EXPECT_LT(code, ZINT_ERROR) << "zint refused " << donnees.toStdString() << ": " << symbole->errtxt;
    // Codes below ZINT_ERROR are warnings, and their bitmap is still used.
    if (code >= ZINT_ERROR || !symbole->bitmap) {
        return {};
    }
    QImage image(symbole->bitmap_width, symbole->bitmap_height, QImage::Format_RGB888);
    // Copied row by row because QImage pads its lines to 4 bytes and zint does not: at width 101,
    // 303 bytes go into a 304-byte line.
    for (int y = 0; y < symbole->bitmap_height; ++y) {
        memcpy(image.scanLine(y), symbole->bitmap + static_cast<ptrdiff_t>(y) * symbole->bitmap_width * 3,
               static_cast<size_t>(symbole->bitmap_width) * 3);
    }
    return image;
}

QImage imageCamera(const QList<QImage>& codes, int largeur, int hauteur) {
    QImage cadre(largeur, hauteur, QImage::Format_RGB32);
    cadre.fill(Qt::white);
    QPainter peintre(&cadre);
    int largeurTotale = 0;
    for (const QImage& code : codes) {
        largeurTotale += code.width();
    }
    const int espace = 60;
    largeurTotale += espace * (static_cast<int>(codes.size()) - 1);
    EXPECT_LE(largeurTotale, largeur) << "the codes do not fit side by side in the frame";
    // Codes 200 and 300 wide in a 1280 frame take 560 with the gap, so they start at x = 360 and
    // 620. Codes too wide together start at 0.
    int x = std::max(0, (largeur - largeurTotale) / 2);
    for (const QImage& code : codes) {
        peintre.drawImage(x, std::max(0, (hauteur - code.height()) / 2), code);
        x += code.width() + espace;
    }
    return cadre;
}

} // namespace zelvan::test
