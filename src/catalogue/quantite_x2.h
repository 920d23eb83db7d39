#pragma once

#include <QString>
#include <QtGlobal>

namespace zelvan {

// A quantity counted in half units: 1 is half a unit, 2 one unit. Arithmetic on stock
// stays exact on this integer, whatever the decimal column holds.
struct QuantiteX2 {
    qint64 valeurX2 = 0;

    constexpr QuantiteX2() = default;
    // Checks nothing: the factories below refuse what the system must never build.
    constexpr explicit QuantiteX2(qint64 demiUnites) : valeurX2(demiUnites) {}

    static QString codeStockInsuffisant() { return QStringLiteral("STOCK_INSUFFISANT"); }
    static QString codePrixInvalide() { return QStringLiteral("PRIX_XAF_INVALIDE"); }
    static QString codeNonMultipleDeDemi() { return QStringLiteral("QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE"); }

    // Negative, zero or positive, as the integer comparison of the two counts.
    int compareTo(const QuantiteX2& autre) const;
    // Throws RangeError "STOCK_INSUFFISANT" when `autre` is larger than this quantity.
    QuantiteX2 operator-(const QuantiteX2& autre) const;
    QuantiteX2 operator+(const QuantiteX2& autre) const;
    bool operator==(const QuantiteX2&) const = default;

    // The amount at a whole unit price, halves rounded up: (price x count + 1) / 2. Throws
    // FormatError "PRIX_XAF_INVALIDE" for a price with a fraction, below zero, or whose
    // amount does not fit; ArgumentError with the same code for a price that is not finite.
    qint64 montantXaf(double prixUnitaire) const;
    bool estEntiere() const { return valeurX2 % 2 == 0; }
    // "0", "0,5", "1", "1,5": decimal comma, no grouping.
    QString formatUtilisateur() const;
    // The quantity in units, as the decimal columns store it.
    double enUnites() const { return static_cast<double>(valeurX2) / 2.0; }

    // Whether twice `quantite` is a finite whole number that is not negative: 0,3 would
    // leave the decimal column and its twin telling different stories.
    static bool estSurGrilleDemiUnite(double quantite);
    // From a decimal quantity of units; throws FormatError
    // "QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE" unless twice the quantity is a finite whole
    // number that is not negative.
    static QuantiteX2 depuisStockHistorique(double quantite);
};

} // namespace zelvan
