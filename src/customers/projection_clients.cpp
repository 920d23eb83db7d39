/*
 * Applies one customer change received by synchronisation to `clients`, inside the transaction the
 * caller already holds. A single filter, made from the change and the active enterprise and
 * establishment, picks the row for the delete, the existence check and the update.
 */
#include "customers/projection_clients.h"

#include "sync/valeurs_entite_entrante.h"

namespace zelvan {

void ProjectionClients::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                 const SyncRemoteChange& changement, qint64 entrepriseId,
                                                 qint64 etablissementId, bool) {
    const ValeursEntiteEntrante cle =
        ValeursEntiteEntrante::filtrePour(changement, entrepriseId, etablissementId);
    const QString table = QStringLiteral("clients");
    if (changement.operation == SyncOperation::Delete) {
        // A customer named by sales is kept by the foreign keys: the refusal goes to the
        // conflicts page.
        transaction.remove(table, cle.filtre, cle.arguments);
        return;
    }
    // Validation comes after the delete branch, so a deletion needs only its key.
    ValeursEntiteEntrante valeurs =
        ValeursEntiteEntrante::valider(transaction, changement, entrepriseId, etablissementId);
    // The row's presence, not the operation's name, chooses between update and insert: a change
    // replayed on an existing row updates it instead of adding a duplicate.
    const bool present =
        transaction
            .scalar(QStringLiteral("SELECT 1 FROM clients WHERE %1 LIMIT 1").arg(cle.filtre), cle.arguments)
            .has_value();
    if (present)
        transaction.update(table, valeurs.valeurs, cle.filtre, cle.arguments);
    else
        transaction.insert(table, valeurs.valeurs);
}

} // namespace zelvan
