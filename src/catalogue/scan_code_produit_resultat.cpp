/*
 * Turns a camera detection or a typed text into a code with its type and source. Both paths settle
 * the type first, since CodeProduitService normalises a text according to its type, and both give
 * nothing when no code remains.
 */
#include "catalogue/scan_code_produit_resultat.h"

#include "catalogue/code_produit_service.h"

namespace zelvan {

QString ScanCodeProduitResultat::typeDepuisFormat(FormatCodeBarres format) {
    switch (format) {
    case FormatCodeBarres::ean13:
        return QStringLiteral("EAN13");
    case FormatCodeBarres::ean8:
        return QStringLiteral("EAN8");
    case FormatCodeBarres::upcA:
        return QStringLiteral("UPC_A");
    case FormatCodeBarres::code128:
        return QStringLiteral("CODE128");
    case FormatCodeBarres::code39:
        return QStringLiteral("CODE39");
    case FormatCodeBarres::qr:
        return QStringLiteral("QR");
    // Leaves the switch for the empty type, which depuisDetection takes as the signal to detect
    // the type from the text.
    case FormatCodeBarres::autre:
        break;
    }
    return {};
}

std::optional<ScanCodeProduitResultat>
ScanCodeProduitResultat::depuisDetection(const DetectionCodeBarres& detection) {
    if (detection.texte.isEmpty()) {
        return std::nullopt;
    }
    QString type = typeDepuisFormat(detection.format);
    // A known symbology wins over what the text looks like; the text decides only when the format
    // gave no type.
    if (type.isEmpty()) {
        type = CodeProduitService::detecterTypeCode(detection.texte);
    }
    const QString code = CodeProduitService::normaliserCode(detection.texte, type);
    // A text that was not empty can still normalise to nothing, hence this second test.
    if (code.isEmpty()) {
        return std::nullopt;
    }
    return ScanCodeProduitResultat{code, type, SourceScanProduit::camera};
}

std::optional<ScanCodeProduitResultat> ScanCodeProduitResultat::depuisSaisie(const QString& texte) {
    const QString type = CodeProduitService::detecterTypeCode(texte);
    const QString code = CodeProduitService::normaliserCode(texte, type);
    if (code.isEmpty()) {
        return std::nullopt;
    }
    return ScanCodeProduitResultat{code, type, SourceScanProduit::manuel};
}

} // namespace zelvan
