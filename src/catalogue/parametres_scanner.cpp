/*
 * Gives the scanner and print-medium choices their stored words, and holds the one table of label
 * sizes with its lookup and display text. The settings service reads these same words back, so
 * both sides must change together.
 */
#include "catalogue/parametres_scanner.h"

namespace zelvan {

QString nomScannerParDefaut(ScannerParDefaut scanner) {
    switch (scanner) {
    case ScannerParDefaut::hid:
        return QStringLiteral("hid");
    case ScannerParDefaut::manuel:
        return QStringLiteral("manuel");
    // Leaving the switch lets the final return serve this case and also a value outside the
    // enumeration.
    case ScannerParDefaut::camera:
        break;
    }
    return QStringLiteral("camera");
}

QString nomSupportImpressionParDefaut(SupportImpressionParDefaut support) {
    switch (support) {
    case SupportImpressionParDefaut::thermique58:
        return QStringLiteral("thermique58");
    case SupportImpressionParDefaut::thermique80:
        return QStringLiteral("thermique80");
    case SupportImpressionParDefaut::a4:
        break;
    }
    return QStringLiteral("a4");
}

const QList<TailleEtiquette>& TaillesEtiquetteProduit::tailles() {
    static const QList<TailleEtiquette> tailles{
        {QStringLiteral("30x20"), 30, 20}, {QStringLiteral("40x25"), 40, 25},
        {QStringLiteral("40x30"), 40, 30}, {QStringLiteral("50x30"), 50, 30},
        {QStringLiteral("50x40"), 50, 40}, {QStringLiteral("60x40"), 60, 40}};
    return tailles;
}

// The key must match exactly; "50X30" or "50 x 30" finds nothing.
std::optional<TailleEtiquette> TaillesEtiquetteProduit::taille(const QString& cle) {
    for (const auto& t : tailles()) {
        if (t.cle == cle) {
            return t;
        }
    }
    return std::nullopt;
}

// The key is not checked against the table: "40x30" gives "40 × 30 mm", and an unlisted "70x50"
// would give "70 × 50 mm".
QString TaillesEtiquetteProduit::libelle(const QString& cle) {
    if (cle == QStringLiteral("30x20")) {
        return QStringLiteral("Petite — 30 × 20 mm");
    }
    if (cle == QStringLiteral("40x25")) {
        return QStringLiteral("Moyenne — 40 × 25 mm");
    }
    if (cle == QStringLiteral("50x30")) {
        return QStringLiteral("Grande — 50 × 30 mm");
    }
    QString texte = cle;
    return texte.replace(QLatin1Char('x'), QStringLiteral(" × ")) + QStringLiteral(" mm");
}

} // namespace zelvan
