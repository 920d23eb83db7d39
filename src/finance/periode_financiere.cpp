/*
 * Works out the day ranges a financial view covers and is compared with, and turns ranges, points,
 * amounts and series into display text. A period and today's date give a range, whose bounds then
 * give the previous range and the interval texts. These rules are static functions that keep no
 * state; only the series selection holds some, a list changed by toggling. In the switches, the
 * last case breaks out to the return below, which also serves as the fallback.
 */
#include "finance/periode_financiere.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

// The literals hold accents and typographic apostrophes, so they must be decoded as UTF-8.
QString selon(bool francais, const char* fr, const char* en) {
    return QString::fromUtf8(francais ? fr : en);
}

// Rounded half away from zero, as the amounts of every screen are.
QString arrondi(double valeur, int decimales) {
    const double facteur = std::pow(10.0, decimales);
    const double r = std::round(valeur * facteur) / facteur;
    // Rounding -0.4 to no decimals gives negative zero; it compares equal to 0.0 and is replaced
    // by plain zero, so no stray minus sign is written.
    return QString::number(r == 0.0 ? 0.0 : r, 'f', decimales);
}

} // namespace

QString ReglesPeriodeFinanciere::libelle(PeriodeFinanciere p, bool fr) {
    switch (p) {
    case PeriodeFinanciere::aujourdHui:
        return selon(fr, "Aujourd’hui", "Today");
    case PeriodeFinanciere::semaine:
        return selon(fr, "Cette semaine", "This week");
    case PeriodeFinanciere::mois:
        return selon(fr, "Ce mois", "This month");
    case PeriodeFinanciere::annee:
        return selon(fr, "Cette année", "This year");
    case PeriodeFinanciere::personnalisee:
        break;
    }
    return selon(fr, "Personnalisée", "Custom");
}

PlageJours ReglesPeriodeFinanciere::plagePeriode(PeriodeFinanciere p, const QDate& aujourdhui) {
    switch (p) {
    case PeriodeFinanciere::semaine:
        // dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday goes back 2 days, a Sunday
        // 6 and a Monday none.
        return {aujourdhui.addDays(1 - aujourdhui.dayOfWeek()), aujourdhui};
    case PeriodeFinanciere::mois:
        return {QDate(aujourdhui.year(), aujourdhui.month(), 1), aujourdhui};
    case PeriodeFinanciere::annee:
        return {QDate(aujourdhui.year(), 1, 1), aujourdhui};
    case PeriodeFinanciere::aujourdHui:
    case PeriodeFinanciere::personnalisee:
        break;
    }
    return {aujourdhui, aujourdhui};
}

// Only the custom case reads `fin`; a week, month or year still in progress is set beside the
// whole previous one.
PlageJours ReglesPeriodeFinanciere::periodePrecedente(PeriodeFinanciere p, const QDate& debut,
                                                      const QDate& fin) {
    const QDate veille = debut.addDays(-1);
    switch (p) {
    case PeriodeFinanciere::aujourdHui:
        return {veille, veille};
    case PeriodeFinanciere::semaine:
        // Covers a full Monday to Sunday only if `debut` is itself a Monday, as plagePeriode
        // returns it.
        return {debut.addDays(-7), veille};
    case PeriodeFinanciere::mois: {
        // Going back to the first of the month before stepping keeps month lengths out of the sum:
        // any day of March 2026 gives 1 to 28 February.
        const QDate premier(debut.year(), debut.month(), 1);
        return {premier.addMonths(-1), premier.addDays(-1)};
    }
    case PeriodeFinanciere::annee: {
        const QDate premier(debut.year(), 1, 1);
        return {premier.addYears(-1), premier.addDays(-1)};
    }
    case PeriodeFinanciere::personnalisee:
        break;
    }
    // daysTo leaves out one end, and so does the step back from the eve: 10 to 14 March is 4 days
    // apart, the eve is the 9th, and the result is 5 to 9 March, five days as well.
    return {veille.addDays(-debut.daysTo(fin)), veille};
}

QString ReglesPeriodeFinanciere::dateMoyenne(const QDate& jour, bool fr) {
    // The locales are fixed so that month names follow the requested language and not the system's
    // settings.
    return fr ? QLocale(QLocale::French, QLocale::France).toString(jour, QStringLiteral("d MMMM yyyy"))
              : QLocale(QLocale::English, QLocale::UnitedStates)
                    .toString(jour, QStringLiteral("MMM d, yyyy"));
}

QString ReglesPeriodeFinanciere::texteIntervalle(const PlageJours& plage, bool fr) {
    return selon(fr, "Du ", "From ") + dateMoyenne(plage.debut, fr) + selon(fr, " au ", " to ") +
           dateMoyenne(plage.fin, fr);
}

QString ReglesPeriodeFinanciere::libelleExport(PeriodeFinanciere p, const PlageJours& plage, bool fr) {
    return libelle(p, fr) + QStringLiteral(" — ") + texteIntervalle(plage, fr);
}

QString ReglesPeriodeFinanciere::libellePoint(const QDateTime& debut, GranulariteFinanciere g) {
    switch (g) {
    case GranulariteFinanciere::heure:
        return QString::number(debut.time().hour()) + QStringLiteral(" h");
    // A week is labelled by its first day, in the same day/month form as a single day.
    case GranulariteFinanciere::jour:
    case GranulariteFinanciere::semaine:
        return QString::number(debut.date().day()) + QLatin1Char('/') + QString::number(debut.date().month());
    case GranulariteFinanciere::mois:
        break;
    }
    return QStringLiteral("%1/%2")
        .arg(debut.date().month(), 2, 10, QLatin1Char('0'))
        .arg(debut.date().year() % 100);
}

QString ReglesPeriodeFinanciere::montantCourt(double x) {
    if (!std::isfinite(x)) {
        x = 0.0;
    }
    // The size is tested without its sign, so losses shorten like gains: -46200 gives "-46 k", and
    // 2345678 gives "2.3 M".
    if (std::fabs(x) >= 1000000.0) {
        return arrondi(x / 1000000.0, 1) + QStringLiteral(" M");
    }
    if (std::fabs(x) >= 1000.0) {
        return arrondi(x / 1000.0, 0) + QStringLiteral(" k");
    }
    return arrondi(x, 0);
}

QList<int> ReglesPeriodeFinanciere::positionsEtiquettes(int n) {
    QList<int> positions;
    if (n <= 0) {
        return positions;
    }
    // Integer form of n/5 rounded up: 12 points give a step of 3 and labels at 0, 3, 6, 9 and 11.
    // The early return for n <= 0 must stay ahead of this, since clamp needs its upper bound to be
    // at least 1.
    const int pas = std::clamp((n + 4) / 5, 1, n);
    for (int i = 0; i < n; ++i) {
        if (i % pas == 0 || i == n - 1) {
            positions << i;
        }
    }
    return positions;
}

QString ReglesSerieGraphique::libelle(SerieGraphique s, bool fr) {
    switch (s) {
    case SerieGraphique::chiffreAffaires:
        return selon(fr, "Chiffre d’affaires", "Revenue");
    case SerieGraphique::beneficeNet:
        return selon(fr, "Bénéfice net", "Net profit");
    case SerieGraphique::depenses:
        break;
    }
    return selon(fr, "Dépenses", "Expenses");
}

unsigned int ReglesSerieGraphique::couleur(SerieGraphique s) {
    switch (s) {
    case SerieGraphique::chiffreAffaires:
        return 0x1565C0;
    case SerieGraphique::beneficeNet:
        return 0x2E7D32;
    case SerieGraphique::depenses:
        break;
    }
    return 0xC62828;
}

double ReglesSerieGraphique::valeur(const PointSerieFinanciere& p, SerieGraphique s) {
    switch (s) {
    case SerieGraphique::chiffreAffaires:
        return p.chiffreAffaires;
    case SerieGraphique::beneficeNet:
        return p.beneficeNet;
    case SerieGraphique::depenses:
        break;
    }
    return p.depenses;
}

// An empty result means the toggle was accepted. Membership is tested first, so that a marked
// series can still be unmarked when two are already shown.
std::optional<QString> SelectionSeries::basculer(SerieGraphique serie, bool fr) {
    if (m_series.contains(serie)) {
        if (m_series.size() == 1) {
            return messageAuMoinsUne(fr);
        }
        m_series.removeAll(serie);
        return std::nullopt;
    }
    if (m_series.size() >= 2) {
        return messageDeuxMaximum(fr);
    }
    // Appending keeps the marking order: from revenue and net profit, removing revenue and then
    // adding expenses leaves net profit first.
    m_series.append(serie);
    return std::nullopt;
}

QString SelectionSeries::messageAuMoinsUne(bool fr) {
    return selon(fr, "Sélectionnez au moins une série.", "Select at least one series.");
}

QString SelectionSeries::messageDeuxMaximum(bool fr) {
    return selon(fr, "Deux séries maximum peuvent être affichées.",
                 "A maximum of two series can be displayed.");
}

} // namespace zelvan
