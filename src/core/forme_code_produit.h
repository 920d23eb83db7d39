#pragma once

#include <QString>
#include <optional>

namespace zelvan {

// The form a product code is compared in. It lives in core because the schema carries the
// products' old barcodes over into codes, and brings their stored forms up to date at
// opening, before any scan looks one up.
class FormeCodeProduit {
public:
    // Trims, drops one leading symbology identifier ("]d2", "]C1", "]Q3") and every
    // control character; for "QR" trims again and keeps case and inner spaces, otherwise
    // drops every white space (the no-break space included) and upper-cases, accented
    // letters too.
    static QString normaliser(const QString& code, const std::optional<QString>& typeCode = std::nullopt);
};

} // namespace zelvan
