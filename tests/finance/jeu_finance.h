#pragma once

#include <QDateTime>

namespace zelvan {
class DatabaseExecutor;
}

namespace zelvan::test {

// The rows the financial dashboard's tests and scenarios read, written straight into the
// tables of the context given, March 2025, with rows of another establishment and of April
// that no March figure may count:
// - sales of 1000 ("VALIDE") and 500 (the default status, stamped with a seventh digit of a
//   second just before April), 700 "ANNULEE";
// - purchases of 400 and 250 "ANNULE"; expenses of 300 "validee" and 200 "brouillon";
// - cash inflows 120 + 30, outflows 40 + 10, and an opening movement counted in neither, on a
//   register left open with a theoretical cash of -50;
// - receivables still owed 250 "OUVERTE", 100 "SOLDEE", 80 "ANNULEE" and 0; a payable of 150;
// - a stock of 10 at 20 (value 200); losses of 35, and of 1000 on a product that is gone.
struct JeuFinance {
    static void semer(DatabaseExecutor& db, qint64 entrepriseId, qint64 etablissementId);
    // The moment the tests and the scenarios read the clock at: 20 March 2025, 12:00 local.
    static QDateTime maintenant() { return {QDate(2025, 3, 20), QTime(12, 0), Qt::LocalTime}; }
};

} // namespace zelvan::test
