#include "purchase_documents/reference_document_achat.h"

#include "core/compteur_references.h"

namespace zelvan {

QString ReferenceDocumentAchat::generer(DatabaseExecutor& transaction, const QString& table,
                                        const QString& prefixe, qint64 entrepriseId, qint64 etablissementId,
                                        int annee) {
    const QString prefixeAnnee = prefixe + QStringLiteral("%1-").arg(annee, 4, 10, QLatin1Char('0'));
    const CompteurReferences::Serie serie{
        QStringLiteral("%1/%2/%3/%4").arg(table).arg(entrepriseId).arg(etablissementId).arg(prefixeAnnee),
        table,
        prefixeAnnee,
        {{QStringLiteral("entrepriseId"), entrepriseId},
         {QStringLiteral("etablissementId"), etablissementId}}};
    return CompteurReferences::formater(prefixeAnnee,
                                        CompteurReferences::prochainNumeroIndexe(transaction, serie, 6), 6);
}

} // namespace zelvan
