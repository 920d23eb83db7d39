#pragma once

#include <QDateTime>
#include <QString>

namespace zelvan {
class DatabaseExecutor;
}

namespace zelvan::test {

// The rows the report and statistics tests read, written straight into the tables of the
// context (enterprise, establishment) given, with a few rows of another establishment that
// no figure may count. Around Wednesday 5 March 2025: sales on 3, 4 and 5 March (one of
// them cancelled), one at the last millisecond of the month and one at the first of April,
// one in February; purchases on the same days (one cancelled, one without supplier);
// products at stock 5, 5.5, -2 and 0, and an inactive one.
struct JeuRapports {
    qint64 riz = 0;   // "Épicerie", stock 5
    qint64 huile = 0; // blank category, stock 5.5
    qint64 savon = 0; // "Hygiène", stock -2
    qint64 sucre = 0; // "Épicerie", stock 0
    qint64 lait = 0;  // "Frais", stock 40, inactive
    qint64 autreEtablissement = 0;

    static JeuRapports semer(DatabaseExecutor& db, qint64 entrepriseId, qint64 etablissementId);
    // The moment the tests and the scenarios read the clock at: 5 March 2025, 12:00 local.
    static QDateTime maintenant() { return {QDate(2025, 3, 5), QTime(12, 0), Qt::LocalTime}; }
};

} // namespace zelvan::test
