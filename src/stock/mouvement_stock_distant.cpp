#include "stock/mouvement_stock_distant.h"

#include "stock/mouvement_stock.h"
#include "stock/mouvement_stock_service.h"

namespace zelvan {

qint64 _insertRemoteMovement(MouvementStockService& mouvements, DatabaseExecutor& transaction,
                             const QVariantMap& mouvement, qint64 entrepriseId, qint64 etablissementId) {
    QVariantMap ligne = mouvement;
    // The sender's ids name its own rows; the movement belongs to this device's pair.
    ligne.remove(QStringLiteral("id"));
    ligne.remove(QStringLiteral("entrepriseId"));
    ligne.remove(QStringLiteral("etablissementId"));
    const MouvementStock insere = mouvements.insererMouvementDansTransactionPourContexte(
        transaction, MouvementStock::fromMap(ligne), entrepriseId, etablissementId);
    return insere.id.value_or(0);
}

} // namespace zelvan
