#pragma once

#include <QDateTime>

namespace zelvan {
class DatabaseExecutor;
}

namespace zelvan::test {

// The shop the assistant's answers read, written straight into the tables of the context
// given, around Wednesday 5 March 2025 at noon: four customers, products sold in the last 30
// days (the oil in half units, the milk inactive), a cancelled sale on Tuesday that would win
// every ranking, receivables on old credit sales (two open of 5 000, the older Moussa's, and a
// settled one of 9 000), and purchases that give the rice one supplier and the oil two.
struct JeuAssistant {
    qint64 riz = 0;   // stock 10, 45 sold on Monday, supplier 9001
    qint64 huile = 0; // stock 0, 4.5 sold today, suppliers 9001 and 9002
    qint64 savon = 0; // stock 0, its sale of the window cancelled
    qint64 lait = 0;  // stock 0, inactive, 50 sold today
    qint64 awa = 0, moussa = 0, binta = 0, karim = 0;

    static JeuAssistant semer(DatabaseExecutor& db, qint64 entrepriseId, qint64 etablissementId);
    static QDateTime maintenant() { return {QDate(2025, 3, 5), QTime(12, 0), Qt::LocalTime}; }
};

} // namespace zelvan::test
