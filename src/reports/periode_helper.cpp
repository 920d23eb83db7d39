/*
 * Turns a French period label into the two local date-times that bound a report. The clock is read
 * once, and each bound that depends on today comes from that single reading, so a call around
 * midnight cannot mix two days. Calendar periods end at the last second of their final day, even
 * when that day is still to come, while the rolling ones end at the present moment.
 */
#include "reports/periode_helper.h"

#include "core/horloge.h"

namespace zelvan {

namespace {

QDateTime debutDuJourRapport(const QDate& jour) {
    return QDateTime(jour, QTime(0, 0), Qt::LocalTime);
}

QDateTime finDuJourRapport(const QDate& jour) {
    return QDateTime(jour, QTime(23, 59, 59), Qt::LocalTime);
}

} // namespace

const QStringList& PeriodeHelper::libelles() {
    static const QStringList liste{QStringLiteral("Aujourd'hui"),     QStringLiteral("Cette semaine"),
                                   QStringLiteral("Ce mois"),         QStringLiteral("Cette année"),
                                   QStringLiteral("3 derniers mois"), QStringLiteral("6 derniers mois"),
                                   QStringLiteral("L'année dernière")};
    return liste;
}

PeriodeRapport PeriodeHelper::obtenirPeriode(const QString& libelle, int anneeSelectionnee,
                                             const Horloge& horloge) {
    const QDateTime maintenant = horloge.maintenant();
    const QDate aujourdhui = maintenant.date();
    const QDate premierDuMois(aujourdhui.year(), aujourdhui.month(), 1);
    if (libelle == QStringLiteral("Aujourd'hui")) {
        return {debutDuJourRapport(aujourdhui), finDuJourRapport(aujourdhui)};
    }
    if (libelle == QStringLiteral("Cette semaine")) {
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so Monday goes back 0 days and
        // Sunday 6. Wednesday 5 March 2025 goes back 2, giving 3 to 9 March.
        const QDate lundi = aujourdhui.addDays(-(aujourdhui.dayOfWeek() - 1));
        return {debutDuJourRapport(lundi), finDuJourRapport(lundi.addDays(6))};
    }
    if (libelle == QStringLiteral("Ce mois")) {
        // The day before the first of the next month is the last of this one, whatever its length:
        // 1 March 2024 less a day is 29 February.
        return {debutDuJourRapport(premierDuMois), finDuJourRapport(premierDuMois.addMonths(1).addDays(-1))};
    }
    if (libelle == QStringLiteral("Cette année")) {
        return {debutDuJourRapport(QDate(anneeSelectionnee, 1, 1)),
                finDuJourRapport(QDate(anneeSelectionnee, 12, 31))};
    }
    // A month shorter than the day gives its last day: 31 May less three months is
    // 28 February, not 3 March.
    if (libelle == QStringLiteral("3 derniers mois")) {
        // The start is midnight of the day reached, not the present time of day, so that first day
        // counts whole.
        return {debutDuJourRapport(aujourdhui.addMonths(-3)), maintenant};
    }
    if (libelle == QStringLiteral("6 derniers mois")) {
        return {debutDuJourRapport(aujourdhui.addMonths(-6)), maintenant};
    }
    if (libelle == QStringLiteral("L'année dernière")) {
        return {debutDuJourRapport(QDate(aujourdhui.year() - 1, 1, 1)),
                finDuJourRapport(QDate(aujourdhui.year() - 1, 12, 31))};
    }
    return {debutDuJourRapport(premierDuMois), maintenant};
}

} // namespace zelvan
