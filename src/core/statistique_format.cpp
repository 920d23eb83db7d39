#include "core/statistique_format.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace zelvan {

namespace {

// `valeur` with one digit after the point, rounded on its exact binary expansion with a half
// going away from zero. printf's own rounding follows the current rounding mode (a half to
// even) and multiplying by ten first rounds twice, hence the digits are written out in full
// and rounded here. Both formats go through it.
std::string texteUneDecimaleStatistique(double valeur) {
    if (std::isnan(valeur)) {
        return "NaN";
    }
    if (std::isinf(valeur)) {
        return valeur < 0 ? "-Infinity" : "Infinity";
    }
    const bool negatif = std::signbit(valeur);
    // Every finite double is exact within 1074 digits after the point, and the largest has
    // 309 before it.
    char tampon[1500];
    std::snprintf(tampon, sizeof tampon, "%.1100f", std::fabs(valeur));
    std::string texte(tampon);
    const auto point = texte.find('.');
    std::string entier = texte.substr(0, point);
    int decimale = texte[point + 1] - '0';
    // The remainder after the first decimal at or above one half rounds up: its first digit
    // alone tells, since the expansion is exact.
    if (point + 2 < texte.size() && texte[point + 2] >= '5') {
        ++decimale;
    }
    if (decimale == 10) {
        decimale = 0;
        int i = static_cast<int>(entier.size()) - 1;
        while (i >= 0 && entier[i] == '9') {
            entier[i] = '0';
            --i;
        }
        if (i < 0) {
            entier.insert(entier.begin(), '1');
        } else {
            ++entier[i];
        }
    }
    return (negatif ? "-" : "") + entier + "." + static_cast<char>('0' + decimale);
}

QString grouperChiffresStatistique(const QString& chiffres) {
    QString groupe;
    const int n = chiffres.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            groupe += QLatin1Char(' ');
        }
        groupe += chiffres[i];
    }
    return groupe;
}

} // namespace

QString formatMontant(double montant, const QString& devise) {
    if (!std::isfinite(montant)) {
        return QString::fromStdString(texteUneDecimaleStatistique(montant)) + QLatin1Char(' ') + devise;
    }
    const bool entier = std::fmod(montant, 1.0) == 0.0;
    QString texte = entier ? QString::number(montant, 'f', 0)
                           : QString::fromStdString(texteUneDecimaleStatistique(montant));
    QString partieEntiere = texte.section(QLatin1Char('.'), 0, 0);
    const QString fraction =
        texte.contains(QLatin1Char('.')) ? texte.section(QLatin1Char('.'), 1) : QString();
    const bool negatif = partieEntiere.startsWith(QLatin1Char('-'));
    if (negatif) {
        partieEntiere.remove(0, 1);
    }
    QString resultat = negatif ? QStringLiteral("-") : QString();
    resultat += grouperChiffresStatistique(partieEntiere);
    if (!fraction.isEmpty()) {
        resultat += QLatin1Char(',') + fraction;
    }
    return resultat + QLatin1Char(' ') + devise;
}

QString formatPourcentage(double valeur) {
    QString texte = QString::fromStdString(texteUneDecimaleStatistique(valeur));
    texte.replace(QLatin1Char('.'), QLatin1Char(','));
    return texte + QStringLiteral(" %");
}

} // namespace zelvan
