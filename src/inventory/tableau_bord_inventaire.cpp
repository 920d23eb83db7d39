/*
 * Sorts inventory lines by the gap between counted and frozen stock, keeps the totals built from
 * them, and converts quantities and amounts to and from text. A full computation adds every line
 * to an empty dashboard; a single change takes the old line back and adds the new one through the
 * same helper, so both paths follow the same rules. The derived figures are then worked out again
 * from the base counters. Filters and totals share one tolerance, which keeps a chip's count in
 * step with the lines it lists.
 */
#include "inventory/tableau_bord_inventaire.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

constexpr double tolerance = 0.000001;

} // namespace

bool garde(FiltreInventaireTempsReel filtre, const DetailInventaire& l) {
    const bool compte = l.stockPhysique.has_value();
    // An uncounted line gets a gap of 0 here, so the cases below must test `compte` too or it
    // would pass as matching.
    const double ecart = compte ? *l.stockPhysique - l.stockTheorique : 0;
    switch (filtre) {
    case FiltreInventaireTempsReel::tous:
        return true;
    case FiltreInventaireTempsReel::comptes:
        return compte;
    case FiltreInventaireTempsReel::nonComptes:
        return !compte;
    case FiltreInventaireTempsReel::ecarts:
        return compte && std::fabs(ecart) > tolerance;
    case FiltreInventaireTempsReel::conformes:
        // A gap exactly at the tolerance is matching; the strict tests in the other cases keep the
        // groups disjoint.
        return compte && std::fabs(ecart) <= tolerance;
    case FiltreInventaireTempsReel::excedents:
        return compte && ecart > tolerance;
    case FiltreInventaireTempsReel::manquants:
        return compte && ecart < -tolerance;
    }
    return false;
}

// Bounds the returned value only; the stored `progression` stays as computed.
double TableauBordInventaire::progressionBornee() const {
    return std::clamp(progression, 0.0, 100.0);
}

// Reads the stored counters without going over the lines, so it is as current as the last
// `deduire`.
qint64 TableauBordInventaire::nombre(FiltreInventaireTempsReel filtre) const {
    switch (filtre) {
    case FiltreInventaireTempsReel::tous:
        return totalLignes;
    case FiltreInventaireTempsReel::comptes:
        return lignesComptees;
    case FiltreInventaireTempsReel::nonComptes:
        return lignesNonComptees;
    case FiltreInventaireTempsReel::ecarts:
        return ecarts;
    case FiltreInventaireTempsReel::conformes:
        return conformes;
    case FiltreInventaireTempsReel::excedents:
        return excedents;
    case FiltreInventaireTempsReel::manquants:
        return manquants;
    }
    return 0;
}

namespace {

// What one line adds to the figures (`signe` 1) or takes back from them (`signe` -1).
void contribuer(TableauBordInventaire& t, const QHash<qint64, double>& couts, const DetailInventaire& l,
                int signe) {
    t.totalLignes += signe;
    // The theoretical total includes uncounted lines, the physical one does not: the two compare
    // only once everything is counted.
    t.totalTheorique += signe * l.stockTheorique;
    if (!l.stockPhysique)
        return;
    t.lignesComptees += signe;
    t.totalPhysique += signe * *l.stockPhysique;
    const double ecart = *l.stockPhysique - l.stockTheorique;
    if (std::fabs(ecart) <= tolerance) {
        t.conformes += signe;
        return;
    }
    // A zero cost keeps the amounts at 0 while the surplus and shortage counts still move.
    const double cout = t.valeursVisibles ? couts.value(l.produitId, 0.0) : 0.0;
    if (ecart > 0) {
        t.excedents += signe;
        t.valeurExcedents += signe * ecart * cout;
    } else {
        t.manquants += signe;
        // Shortages are stored as positive amounts: 8 counted for 10 at a cost of 500 adds 1000.
        t.valeurManquants += signe * -ecart * cout;
    }
}

// Must follow every round of `contribuer`, which leaves these four fields stale. With 3 lines
// counted of 8, progress is 37.5; the zero test avoids dividing by an empty total.
void deduire(TableauBordInventaire& t) {
    t.lignesNonComptees = t.totalLignes - t.lignesComptees;
    t.ecarts = t.excedents + t.manquants;
    t.valeurNette = t.valeurExcedents - t.valeurManquants;
    t.progression = t.totalLignes == 0 ? 0 : static_cast<double>(t.lignesComptees) * 100.0 / t.totalLignes;
}

} // namespace

TableauBordInventaire TableauBordInventaireService::calculer(const QHash<qint64, double>& couts,
                                                             bool valeursVisibles,
                                                             const QList<DetailInventaire>& lignes,
                                                             const CompteursScanInventaire& scans) {
    TableauBordInventaire t;
    t.valeursVisibles = valeursVisibles;
    t.scans = scans;
    for (const DetailInventaire& l : lignes)
        contribuer(t, couts, l, 1);
    deduire(t);
    return t;
}

// `avant` must hold the line as it was last added, and `couts` the same cost, or the subtraction
// leaves a residue in the totals. The tableau's own `valeursVisibles` applies to both steps.
void TableauBordInventaireService::remplacerLigne(TableauBordInventaire& t,
                                                  const QHash<qint64, double>& couts,
                                                  const std::optional<DetailInventaire>& avant,
                                                  const std::optional<DetailInventaire>& apres) {
    if (avant)
        contribuer(t, couts, *avant, -1);
    if (apres)
        contribuer(t, couts, *apres, 1);
    deduire(t);
}

QString formaterQuantiteInventaire(double quantite) {
    if (!std::isfinite(quantite))
        return QString::number(quantite);
    const double entier = std::round(quantite);
    // Tested first so that floating-point noise such as 2.9999999 prints "3".
    if (std::fabs(quantite - entier) <= tolerance)
        return QString::number(static_cast<qint64>(entier));
    // Rounded to the thousandth half away from zero first: 1.2345 is stored a hair below
    // its decimal text and would otherwise print 1,234.
    QString t = QString::number(std::round(quantite * 1000.0) / 1000.0, 'f', 3);
    // The point stops the loop, so zeros of the whole part survive: "10.000" becomes "10." and
    // then "10".
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString formaterMontantInventaire(double montant) {
    if (!std::isfinite(montant))
        return QString::number(montant);
    const qint64 arrondi = static_cast<qint64>(std::round(montant));
    const QString chiffres = QString::number(arrondi < 0 ? -arrondi : arrondi);
    QString groupes;
    for (qsizetype i = 0; i < chiffres.size(); ++i) {
        // A space goes in wherever a multiple of three digits remains: for 1234568, before indexes
        // 1 and 4, giving "1 234 568".
        if (i > 0 && (chiffres.size() - i) % 3 == 0)
            groupes += QLatin1Char(' ');
        groupes += chiffres[i];
    }
    // The sign is taken after rounding, so -0.4 prints "0".
    return arrondi < 0 ? QStringLiteral("-") + groupes : groupes;
}

QString formaterDecimalSimple(double valeur) {
    QString t = QString::number(valeur, 'g', QLocale::FloatingPointShortest);
    // Leaves before the suffix below, which would otherwise be appended to "inf" or "nan".
    if (!std::isfinite(valeur))
        return t;
    // Large and tiny values come back in exponent form; the fixed form keeps them readable.
    if (t.contains(QLatin1Char('e')))
        t = QString::number(valeur, 'f', QLocale::FloatingPointShortest);
    if (!t.contains(QLatin1Char('.')))
        t += QStringLiteral(".0");
    return t;
}

std::optional<double> lireQuantiteComptage(const QString& texte) {
    const QString t = texte.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    // Digits and at most one point: no sign, exponent or word a locale reader might accept.
    static const QRegularExpression forme(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    // Commas are already points here, so "1.000,5" has two and fails.
    if (!forme.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // A long enough run of digits passes the pattern yet exceeds a double, hence this second
    // check.
    if (!ok || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

} // namespace zelvan
