/*
 * Gives the period's figures their text form and their hash. Both list the fields by hand, whereas
 * the defaulted comparison takes up a new field by itself, so a field added to the struct must be
 * added to both here.
 */
#include "finance/statistiques_financieres.h"

#include <QHashFunctions>
#include <QLocale>
#include <cmath>

namespace zelvan {

QString texteDecimalCourt(double valeur) {
    if (std::isnan(valeur)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(valeur)) {
        return valeur > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    // Shortest form that still reads back exactly: 1500 comes out as "1500" and gains ".0" below,
    // 12.5 already has its point, and 1e+21 is left alone because of its exponent.
    QString texte = QString::number(valeur, 'g', QLocale::FloatingPointShortest);
    // A whole number keeps a decimal part, so that an amount never reads as a count.
    if (!texte.contains(QLatin1Char('.')) && !texte.contains(QLatin1Char('e')) &&
        !texte.contains(QLatin1Char('n')) && !texte.contains(QLatin1Char('N'))) {
        texte += QStringLiteral(".0");
    }
    return texte;
}

QString StatistiquesFinancieres::texte() const {
    return QStringLiteral("StatistiquesFinancieres(chiffreAffaires: %1, coutAchats: %2, beneficeBrut: %3, "
                          "totalDepenses: %4, beneficeNet: %5, nombreVentes: %6, nombreAchats: %7, "
                          "nombreDepenses: %8)")
        .arg(texteDecimalCourt(chiffreAffaires), texteDecimalCourt(coutAchats),
             texteDecimalCourt(beneficeBrut), texteDecimalCourt(totalDepenses),
             texteDecimalCourt(beneficeNet), QString::number(nombreVentes), QString::number(nombreAchats),
             QString::number(nombreDepenses));
}

// Equal records must hash alike, which is why the amounts are normalised before they are mixed
// with the counts.
size_t qHash(const StatistiquesFinancieres& s, size_t seed) noexcept {
    // Zero and minus zero are equal, so both hash as zero.
    const auto d = [](double v) { return v == 0.0 ? 0.0 : v; };
    return qHashMulti(seed, d(s.chiffreAffaires), d(s.coutAchats), d(s.beneficeBrut), d(s.totalDepenses),
                      d(s.beneficeNet), s.nombreVentes, s.nombreAchats, s.nombreDepenses);
}

} // namespace zelvan
