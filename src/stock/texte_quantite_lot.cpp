#include "stock/texte_quantite_lot.h"

#include <QLocale>
#include <cmath>

namespace zelvan {

QString texteQuantiteLot(double quantite) {
    if (std::isfinite(quantite) && quantite == std::round(quantite)) {
        return QString::number(static_cast<qint64>(std::round(quantite)));
    }
    return QString::number(quantite, 'f', 2);
}

QString texteDecimal(double valeur) {
    if (!std::isfinite(valeur)) {
        return QString::number(valeur);
    }
    // Shortest text that reads back as the same double, then ".0" when it has no fraction.
    QString texte = QString::number(valeur, 'f', QLocale::FloatingPointShortest);
    if (!texte.contains(QLatin1Char('.'))) {
        texte += QStringLiteral(".0");
    }
    return texte;
}

} // namespace zelvan
