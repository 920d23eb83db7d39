#pragma once

#include "core/database_executor.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace zelvan {

// Numbers of business references ("DEP-20260305-0001", "ENT-20260305-000004") that never go
// back: a number handed out stays taken even when the row that carried it is deleted.
//
// Usage, inside the caller's write transaction:
//     const qint64 n = CompteurReferences::prochainNumero(txn, {serie, table, prefixe, egalites});
//     const QString reference = CompteurReferences::formater(prefixe, n, 4);
// The number is one above the larger of the series' stored number and the highest number
// among the stored references of the prefix, so that rows written before the counter
// existed (or by an older program) lift it; the stored number is raised to it in the same
// transaction, which rolls it back with the caller's write.
class CompteurReferences {
public:
    struct Serie {
        // The counter's key; the caller makes it unique to what it numbers.
        QString serie;
        // Table and reference column of the series' rows, names of the schema catalogue.
        QString table;
        QString prefixe;
        // Columns that narrow the rows of the series (the enterprise and establishment of a
        // per-establishment series), with their values; they must lead the unique index whose
        // last column is the reference, so that the read is a range of that index.
        QList<QPair<QString, QVariant>> egalites{};
        QString colonne = QStringLiteral("reference");
    };

    static qint64 prochainNumero(DatabaseExecutor& transaction, const Serie& serie);
    // The same number for a series whose references are all written by `formater` with
    // `chiffres` digits: their text order is their number order, so the highest stored one
    // is the last entry of the reference index and one seek finds it, however many rows the
    // series holds. Rows of another form (a tail that is no number) fall back to the full
    // read; numbers past the width are checked one by one against the stored references.
    static qint64 prochainNumeroIndexe(DatabaseExecutor& transaction, const Serie& serie, int chiffres);
    // `prefixe` followed by `numero` left-padded with zeros to `chiffres` digits; a longer
    // number keeps all its digits.
    static QString formater(const QString& prefixe, qint64 numero, int chiffres);
    // The highest number among the stored references of the series (0 when none).
    static qint64 plusGrandNumeroStocke(DatabaseExecutor& executor, const Serie& serie);
    // The number `prochainNumero` would hand out, read without writing: for a reference
    // fixed before the write that will carry it, which then calls `relever`.
    static qint64 numeroSuivantLu(DatabaseExecutor& executor, const Serie& serie);
    // In the caller's transaction, the stored number of the series raised to `numero` when
    // it is below (never lowered).
    static void relever(DatabaseExecutor& transaction, const Serie& serie, qint64 numero);
};

} // namespace zelvan
