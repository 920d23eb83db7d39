#include "core/texte_decimal.h"

#include <QLocale>
#include <cmath>

namespace zelvan {

QString texteDecimal(double valeur) {
    if (!std::isfinite(valeur)) {
        return QString::number(valeur);
    }
    QString texte = QString::number(valeur, 'f', QLocale::FloatingPointShortest);
    if (!texte.contains(QLatin1Char('.'))) {
        texte += QStringLiteral(".0");
    }
    return texte;
}

QString texteNombre(double valeur, int decimales, bool zerosFinaux) {
    if (!std::isfinite(valeur)) {
        return QString::number(valeur);
    }
    // Beyond what a 64-bit integer holds the cast would be undefined; such a value is
    // whole anyway, and the fixed form writes it.
    if (valeur == std::trunc(valeur) && std::fabs(valeur) < 9.0e18) {
        return QString::number(static_cast<qint64>(valeur));
    }
    QString texte = QString::number(valeur, 'f', decimales);
    if (!zerosFinaux && texte.contains(QLatin1Char('.'))) {
        while (texte.endsWith(QLatin1Char('0'))) {
            texte.chop(1);
        }
        if (texte.endsWith(QLatin1Char('.'))) {
            texte.chop(1);
        }
        if (texte == QLatin1String("-0")) {
            texte = QStringLiteral("0");
        }
    }
    return texte;
}

} // namespace zelvan
