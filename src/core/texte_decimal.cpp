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

} // namespace zelvan
