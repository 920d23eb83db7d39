#pragma once

#include "catalogue/code_produit.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

// The rules every part that reads, stores or prints a product code applies.
class CodeProduitService {
public:
    // The eight type codes and the five sources, in their documented order.
    static const QStringList& typesCode();
    static const QStringList& sources();

    // Trims, drops one leading symbology identifier ("]d2", "]C1", "]Q3") and every
    // control character; for "QR" trims again and keeps case and inner spaces, otherwise
    // drops every white space and upper-cases.
    static QString normaliserCode(const QString& code, const std::optional<QString>& typeCode = std::nullopt);
    // One of the eight type codes, from the type-less normalised form. Never fails.
    static QString detecterTypeCode(const QString& code);
    // Throws CodeProduitException when the code is not acceptable for the type.
    static void validerCode(const QString& code, const QString& typeCode);
    // Exactly 13 ASCII digits whose last one is the GS1 check digit of the others.
    static bool verifierCleEan13(const QString& code);
    // The check digit of exactly twelve ASCII digits; throws CodeProduitException otherwise.
    static int calculerCleEan13(const QString& douzeChiffres);

private:
    // All ASCII digits, at least two, the last being the GS1 check digit of the others.
    static bool verifierCleEan(const QString& code);
};

} // namespace zelvan
