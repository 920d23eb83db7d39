#include "catalogue/projection_produits.h"

#include "catalogue/produit_service.h"
#include "sync/valeurs_entite_entrante.h"

namespace zelvan {

void ProjectionProduits::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                  const SyncRemoteChange& changement, qint64 entrepriseId,
                                                  qint64 etablissementId, bool) {
    if (changement.operation == SyncOperation::Delete) {
        const ValeursEntiteEntrante cle =
            ValeursEntiteEntrante::filtrePour(changement, entrepriseId, etablissementId);
        ProduitService::supprimerProduitDistantDansTransaction(transaction, cle.filtre, cle.arguments);
        return;
    }
    const ValeursEntiteEntrante valeurs =
        ValeursEntiteEntrante::valider(transaction, changement, entrepriseId, etablissementId);
    ProduitService::ecrireProduitDistantDansTransaction(transaction, valeurs.valeurs, valeurs.filtre,
                                                        valeurs.arguments);
}

void ProjectionCodesProduits::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                       const SyncRemoteChange& changement,
                                                       qint64 entrepriseId, qint64 etablissementId, bool) {
    const QString table = QStringLiteral("codes_produits");
    const ValeursEntiteEntrante cle =
        ValeursEntiteEntrante::filtrePour(changement, entrepriseId, etablissementId);
    if (changement.operation == SyncOperation::Delete) {
        transaction.remove(table, cle.filtre, cle.arguments);
        return;
    }
    const ValeursEntiteEntrante valeurs =
        ValeursEntiteEntrante::valider(transaction, changement, entrepriseId, etablissementId);
    const bool present =
        transaction
            .scalar(QStringLiteral("SELECT 1 FROM codes_produits WHERE %1 LIMIT 1").arg(cle.filtre),
                    cle.arguments)
            .has_value();
    if (present)
        transaction.update(table, valeurs.valeurs, cle.filtre, cle.arguments);
    else
        transaction.insert(table, valeurs.valeurs);
}

} // namespace zelvan
