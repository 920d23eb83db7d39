/*
 * Applies one pulled supplier change to the local table, inside the transaction the caller
 * supplies. A delete ends early; otherwise the row's presence decides between update and insert.
 * The same key filter serves the three paths, so they target the same supplier.
 */
#include "purchasing/projection_fournisseurs.h"

#include "sync/valeurs_entite_entrante.h"

namespace zelvan {

void ProjectionFournisseurs::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                      const SyncRemoteChange& changement, qint64 entrepriseId,
                                                      qint64 etablissementId, bool) {
    const ValeursEntiteEntrante cle =
        ValeursEntiteEntrante::filtrePour(changement, entrepriseId, etablissementId);
    const QString table = QStringLiteral("fournisseurs");
    if (changement.operation == SyncOperation::Delete) {
        // A supplier named by purchases is kept by the foreign keys: the refusal goes to the
        // conflicts page.
        transaction.remove(table, cle.filtre, cle.arguments);
        return;
    }
    // Built only after the delete branch, since a deletion needs the key alone.
    ValeursEntiteEntrante valeurs =
        ValeursEntiteEntrante::valider(transaction, changement, entrepriseId, etablissementId);
    // A change received twice inserts the first time and updates the second, so it leaves no
    // duplicate row.
    const bool present =
        transaction
            .scalar(QStringLiteral("SELECT 1 FROM fournisseurs WHERE %1 LIMIT 1").arg(cle.filtre),
                    cle.arguments)
            .has_value();
    if (present)
        transaction.update(table, valeurs.valeurs, cle.filtre, cle.arguments);
    else
        transaction.insert(table, valeurs.valeurs);
}

} // namespace zelvan
