/*
 * Implements exact stock arithmetic on a count of half units. Decimal quantities enter through
 * depuisStockHistorique, which accepts only those on the half-unit grid, and leave as an amount or
 * as display text. A refused operation throws an exception carrying one of the header's codes.
 */
#include "catalogue/quantite_x2.h"

#include "core/format_error.h"
#include "core/range_error.h"

#include <cmath>
#include <limits>

namespace zelvan {

int QuantiteX2::compareTo(const QuantiteX2& autre) const {
    return valeurX2 < autre.valeurX2 ? -1 : (valeurX2 > autre.valeurX2 ? 1 : 0);
}

QuantiteX2 QuantiteX2::operator-(const QuantiteX2& autre) const {
    // Equal quantities pass and give zero; only a larger subtrahend throws.
    if (valeurX2 < autre.valeurX2) {
        throw RangeError(codeStockInsuffisant());
    }
    return QuantiteX2(valeurX2 - autre.valeurX2);
}

QuantiteX2 QuantiteX2::operator+(const QuantiteX2& autre) const {
    return QuantiteX2(valeurX2 + autre.valeurX2);
}

// The price is checked first (finite, whole, not negative, within the bound), because the
// conversion to an integer is meaningful only after that.
qint64 QuantiteX2::montantXaf(double prixUnitaire) const {
    if (!std::isfinite(prixUnitaire)) {
        throw ArgumentError(codePrixInvalide());
    }
    const double arrondi = std::round(prixUnitaire); // halves away from zero
    if (arrondi != prixUnitaire || arrondi < 0) {
        throw FormatError(codePrixInvalide());
    }
    // Beyond 2^62 the product below could leave the 64-bit range: no real price gets there.
    if (arrondi > static_cast<double>(std::numeric_limits<qint64>::max() / 4)) {
        throw FormatError(codePrixInvalide());
    }
    // Adding 1 before halving rounds a half up: 1.5 units at 25 give 25 x 3 + 1 = 76, so 38 for
    // 37.5. With 2 units, 101 / 2 gives exactly 50. The 128-bit product cannot overflow before the
    // range check below.
    const __int128 produit = static_cast<__int128>(static_cast<qint64>(arrondi)) * valeurX2 + 1;
    const __int128 montant = produit / 2; // truncation toward zero
    if (montant > std::numeric_limits<qint64>::max() || montant < std::numeric_limits<qint64>::min()) {
        throw FormatError(codePrixInvalide());
    }
    return static_cast<qint64>(montant);
}

QString QuantiteX2::formatUtilisateur() const {
    QString texte = QString::number(valeurX2 / 2);
    if (valeurX2 % 2 != 0) {
        texte += QStringLiteral(",5");
    }
    return texte;
}

bool QuantiteX2::estSurGrilleDemiUnite(double quantite) {
    const double double2 = quantite * 2.0;
    // 0.5 doubles to 1 and passes, 0.3 doubles to 0.6 and fails. The upper bound keeps the cast in
    // depuisStockHistorique inside the 64-bit range.
    return std::isfinite(double2) && double2 >= 0 && double2 == std::floor(double2) && double2 < 9.2e18;
}

QuantiteX2 QuantiteX2::depuisStockHistorique(double quantite) {
    if (!estSurGrilleDemiUnite(quantite)) {
        throw FormatError(codeNonMultipleDeDemi());
    }
    return QuantiteX2(static_cast<qint64>(quantite * 2.0));
}

} // namespace zelvan
