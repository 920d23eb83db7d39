/*
 * Writes a double in French style from the text of its absolute value, grouping the digits itself
 * and putting the sign back last.
 */
#include "printing/format_nombre_pdf.h"

#include <cmath>

namespace zelvan {

QString formatNombrePdf(double valeur) {
    if (!std::isfinite(valeur)) {
        return QString::number(valeur);
    }
    const bool entier = valeur == std::round(valeur);
    QString texte = QString::number(std::fabs(valeur), 'f', entier ? 0 : 2);
    const QString chiffres = texte.section(QLatin1Char('.'), 0, 0);
    const QString fraction = entier ? QString() : texte.section(QLatin1Char('.'), 1);
    QString groupe;
    const int n = chiffres.size();
    for (int i = 0; i < n; ++i) {
        // n - i digits are still to write: for "1234567" a space goes in before i = 1 and i = 4,
        // giving "1 234 567".
        if (i > 0 && (n - i) % 3 == 0) {
            groupe += QLatin1Char(' ');
        }
        groupe += chiffres[i];
    }
    // A value that rounds to zero at two decimals is written without a sign.
    const bool negatif = valeur < 0 && (groupe != QLatin1String("0") || fraction != QLatin1String("00"));
    return (negatif ? QStringLiteral("-") : QString()) + groupe +
           (fraction.isEmpty() ? QString() : QLatin1Char(',') + fraction);
}

} // namespace zelvan
