/*
 * Applies the product and product-code changes received from another device to the local tables,
 * inside a transaction the caller owns. A product change becomes a filter with checked values, and
 * the static writers of ProduitService write or delete the row. If the caller's flag leaves it to
 * this class and a journal and clock were given, the stock figure is then set through
 * FiguresServeur. Codes have no stock step: their row is deleted, updated or inserted directly.
 */
#include "catalogue/projection_produits.h"

#include "catalogue/produit_service.h"
#include "core/horloge.h"
#include "stock/figures_serveur.h"
#include "stock/mouvement_stock_produit.h"
#include "sync/valeurs_entite_entrante.h"

#include <algorithm>
#include <cmath>

namespace zelvan {

void ProjectionProduits::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                  const SyncRemoteChange& changement, qint64 entrepriseId,
                                                  qint64 etablissementId, bool appliquerStock) {
    // A deletion needs only the filter that names the row, so the change's values are not
    // validated, and it ends here without touching stock.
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
    // Stock is set only when the flag is false. A default-constructed projection has neither
    // journal nor clock, so it stops here with the row written and its stock unchanged.
    if (appliquerStock || !m_mouvements || !m_horloge)
        return;
    bool nombre = false;
    // A missing or non-numeric figure leaves the stock as it is, whereas a figure of 0 goes on and
    // sets it.
    const double figure = changement.data.value(QStringLiteral("stock")).toDouble(&nombre);
    if (!nombre)
        return;
    // Read after the write, since a product just inserted only now has its local id; stockX2 is
    // the local count the figure is compared with.
    const auto ligne = transaction.firstRow(
        QStringLiteral("SELECT id, nom, stockX2 FROM produits WHERE %1 LIMIT 1").arg(valeurs.filtre),
        valeurs.arguments);
    if (!ligne)
        return;
    MouvementStock modele;
    modele.produitNom = ligne->value(QStringLiteral("nom")).toString();
    // The figure is in units and stockX2 in half units, so the figure is doubled first: 7.5
    // becomes 15, an entry against a local 12 and an exit against 20. Equal counts are labelled an
    // entry.
    const bool entree = std::llround(figure * 2.0) >= ligne->value(QStringLiteral("stockX2")).toLongLong();
    modele.typeMouvement = entree ? QStringLiteral("ajustement_entree") : QStringLiteral("ajustement_sortie");
    modele.motif = QStringLiteral("Synchronisation initiale");
    modele.sourceType = QStringLiteral("synchronisation");
    modele.dateMouvement = modele.dateCreation = m_horloge->texteLocal();
    MouvementStockProduit stock(*m_mouvements);
    // A figure below zero is set as 0, and the returned value is not used.
    static_cast<void>(FiguresServeur::fixerProduit(
        stock, transaction, entrepriseId, etablissementId, ligne->value(QStringLiteral("id")).toLongLong(),
        changement.entityId, std::max(figure, 0.0), modele, QString(), std::nullopt,
        QStringLiteral("Projection de stock distante non appliquee.")));
}

void ProjectionCodesProduits::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                       const SyncRemoteChange& changement,
                                                       qint64 entrepriseId, qint64 etablissementId, bool) {
    const QString table = QStringLiteral("codes_produits");
    // The same filter serves the deletion, the presence test and the update, so all three address
    // the same row.
    const ValeursEntiteEntrante cle =
        ValeursEntiteEntrante::filtrePour(changement, entrepriseId, etablissementId);
    if (changement.operation == SyncOperation::Delete) {
        transaction.remove(table, cle.filtre, cle.arguments);
        return;
    }
    const ValeursEntiteEntrante valeurs =
        ValeursEntiteEntrante::valider(transaction, changement, entrepriseId, etablissementId);
    // Receiving the same code twice updates the row already there instead of inserting a second
    // one.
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
