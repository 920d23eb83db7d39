#pragma once

#include <QString>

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
};

} // namespace zelvan
