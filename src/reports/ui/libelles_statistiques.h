#pragma once

#include "reports/periode_statistiques.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace zelvan {

// The texts the statistics pages share: the periods' captions and the dates as they show them.
struct LibellesStatistiques {
    static QList<PeriodeStatistiques> periodes();
    // "Aujourd’hui", "Cette semaine", "Ce mois", "Cette année", "Personnalisée" (English
    // "Today", "This week", "This month", "This year", "Custom").
    static QString periode(PeriodeStatistiques periode);
    // dd/MM/yyyy.
    static QString jour(const QDate& jour);
    // The custom range's line: "10/03/2026 — 12/03/2026".
    static QString plage(const QDate& debut, const QDate& fin);
    // dd/MM/yyyy à HH:mm (English "at"); the epoch instant, what an unreadable date gives,
    // reads "Date inconnue".
    static QString dateHeure(const QDateTime& moment);
};

} // namespace zelvan
