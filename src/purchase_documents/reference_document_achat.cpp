/*
 * Gives purchase documents their reference, their timestamps and a way to find a stored row again
 * by its reference. The caller draws the number and writes the row in one transaction, so that
 * both are kept or undone together.
 */
#include "purchase_documents/reference_document_achat.h"

#include "core/compteur_references.h"

namespace zelvan {

QString ReferenceDocumentAchat::generer(DatabaseExecutor& transaction, const QString& table,
                                        const QString& prefixe, qint64 entrepriseId, qint64 etablissementId,
                                        int annee) {
    // The year is padded to four digits: "CMD-F-" and 2026 give "CMD-F-2026-", and the first
    // number then gives "CMD-F-2026-000001".
    const QString prefixeAnnee = prefixe + QStringLiteral("%1-").arg(annee, 4, 10, QLatin1Char('0'));
    // The key joins table, enterprise, establishment and yearly prefix, so a change in any of them
    // starts a separate count.
    const CompteurReferences::Serie serie{
        QStringLiteral("%1/%2/%3/%4").arg(table).arg(entrepriseId).arg(etablissementId).arg(prefixeAnnee),
        table,
        prefixeAnnee,
        {{QStringLiteral("entrepriseId"), entrepriseId},
         {QStringLiteral("etablissementId"), etablissementId}}};
    return CompteurReferences::formater(prefixeAnnee,
                                        CompteurReferences::prochainNumeroIndexe(transaction, serie, 6), 6);
}

// All three columns receive the same text, replacing any value already in the map.
QVariantMap ReferenceDocumentAchat::horodater(QVariantMap valeurs, const QString& colonneDate,
                                              const QString& maintenant) {
    valeurs.insert(colonneDate, maintenant);
    valeurs.insert(QStringLiteral("createdAt"), maintenant);
    valeurs.insert(QStringLiteral("updatedAt"), maintenant);
    return valeurs;
}

std::optional<qint64> ReferenceDocumentAchat::idStocke(DatabaseExecutor& lecture, const QString& table,
                                                       qint64 entrepriseId, qint64 etablissementId,
                                                       const QString& reference) {
    // A table name cannot be a bound parameter, so it is written into the statement and must come
    // from the code; the three values are bound.
    const auto id = lecture.scalar(
        QStringLiteral("SELECT id FROM %1 WHERE entrepriseId = ? AND etablissementId = ? AND reference = ?")
            .arg(table),
        {entrepriseId, etablissementId, reference});
    return id ? std::optional<qint64>(id->toLongLong()) : std::nullopt;
}

} // namespace zelvan
