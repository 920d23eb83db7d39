#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

class DatabaseExecutor;

// The references of the purchase documents ("CMD-F-2026-000001", "BR-F-2026-000001",
// "BA-F-2026-000001"): one series per enterprise, establishment, prefix and year, six digits
// or more. A number once handed out is never handed out again, even when the draft that
// carried it is deleted: the documents are printed and shared as soon as they exist, so a
// number reused would name two different papers.
class ReferenceDocumentAchat {
public:
    static QString prefixeCommande() { return QStringLiteral("CMD-F-"); }
    static QString prefixeReception() { return QStringLiteral("BR-F-"); }
    static QString prefixeBonAchat() { return QStringLiteral("BA-F-"); }

    // The next reference of `table`'s series, inside the creating transaction, which keeps
    // the number taken with its row or gives it back with its rollback. `annee` is the year
    // of the creation moment.
    static QString generer(DatabaseExecutor& transaction, const QString& table, const QString& prefixe,
                           qint64 entrepriseId, qint64 etablissementId, int annee);

    // A new document's row: `valeurs` with its date column, its creation and its change set to
    // the clock's own text, to the microsecond (the lists sort on it).
    static QVariantMap horodater(QVariantMap valeurs, const QString& colonneDate, const QString& maintenant);

    // The id of the row of `table` that carries `reference` in that establishment; none when no
    // such row was stored. A creation whose commit has an unknown outcome looks its row up by it.
    static std::optional<qint64> idStocke(DatabaseExecutor& lecture, const QString& table,
                                          qint64 entrepriseId, qint64 etablissementId,
                                          const QString& reference);
};

} // namespace zelvan
