/*
 * Turns periods and dates into the captions shown to the user: the words follow the page's
 * language, while the day's format stays the same in both.
 */
#include "reports/ui/libelles_statistiques.h"

#include "ui/page.h"

namespace zelvan {

QList<PeriodeStatistiques> LibellesStatistiques::periodes() {
    return {PeriodeStatistiques::aujourdHui, PeriodeStatistiques::semaine, PeriodeStatistiques::mois,
            PeriodeStatistiques::annee, PeriodeStatistiques::personnalisee};
}

QString LibellesStatistiques::periode(PeriodeStatistiques periode) {
    switch (periode) {
    case PeriodeStatistiques::aujourdHui:
        return Page::selon("Aujourd’hui", "Today");
    case PeriodeStatistiques::semaine:
        return Page::selon("Cette semaine", "This week");
    case PeriodeStatistiques::mois:
        return Page::selon("Ce mois", "This month");
    case PeriodeStatistiques::annee:
        return Page::selon("Cette année", "This year");
    // Leaves the switch for the return below, which also gives a caption to a value outside the
    // enumeration.
    case PeriodeStatistiques::personnalisee:
        break;
    }
    return Page::selon("Personnalisée", "Custom");
}

QString LibellesStatistiques::jour(const QDate& jour) {
    // An invalid date gives an empty text.
    return jour.toString(QStringLiteral("dd/MM/yyyy"));
}

QString LibellesStatistiques::plage(const QDate& debut, const QDate& fin) {
    return jour(debut) + QStringLiteral(" — ") + jour(fin);
}

QString LibellesStatistiques::dateHeure(const QDateTime& moment) {
    if (!moment.isValid() || moment.toMSecsSinceEpoch() == 0) {
        return Page::selon("Date inconnue", "Unknown date");
    }
    // Date and time are read in the moment's own time zone, without conversion: 10 March 2026 at
    // 14:05 gives "10/03/2026 à 14:05".
    return jour(moment.date()) + Page::selon(" à ", " at ") + moment.time().toString(QStringLiteral("HH:mm"));
}

} // namespace zelvan
