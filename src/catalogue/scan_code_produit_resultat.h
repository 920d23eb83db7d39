#pragma once

#include "catalogue/scan_produit.h"
#include "platform/detection_code_barres.h"

#include <QString>
#include <optional>

namespace zelvan {

// One read accepted by the camera page (or typed there), handed to the page that opened it.
struct ScanCodeProduitResultat {
    QString code; // normalised for its type
    QString type; // one of the code types
    SourceScanProduit source = SourceScanProduit::camera;

    // A camera read: the type from the symbology (detected from the raw text for any
    // other), the text normalised for it; nothing when that leaves an empty code.
    static std::optional<ScanCodeProduitResultat> depuisDetection(const DetectionCodeBarres& detection);
    // A typed code: its type detected, normalised for it; nothing when empty.
    static std::optional<ScanCodeProduitResultat> depuisSaisie(const QString& texte);
    // The code type of a symbology; empty for one the camera does not look for.
    static QString typeDepuisFormat(FormatCodeBarres format);
};

} // namespace zelvan
