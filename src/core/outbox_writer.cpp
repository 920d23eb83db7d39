/*
 * Gives a product or lot row its sync id at first need: an id already read is returned, otherwise
 * one is made, written on the row inside the caller's transaction and returned.
 */
#include "core/outbox_writer.h"

namespace zelvan {

QString OutboxWriter::syncIdAuPremierEnvoi(DatabaseExecutor& txn, RangeeSyncId rangee, qint64 id,
                                           const QVariant& lu, qint64 entrepriseId, qint64 etablissementId,
                                           FormeSyncId forme) {
    // A null or blank value counts as no id, so it is replaced below.
    const QString present = lu.isNull() ? QString() : lu.toString().trimmed();
    if (!present.isEmpty()) {
        return present;
    }
    const QString genre =
        rangee == RangeeSyncId::Produit ? QStringLiteral("product") : QStringLiteral("batch");
    // The inherited form is repeatable: product 12 of enterprise 3, establishment 1 gives
    // "product-legacy-3-1-12" each time.
    const QString syncId =
        forme == FormeSyncId::Heritee
            ? QStringLiteral("%1-legacy-%2-%3-%4").arg(genre).arg(entrepriseId).arg(etablissementId).arg(id)
            : nouveauSyncId(genre);
    if (rangee == RangeeSyncId::Produit) {
        txn.rawUpdate(QStringLiteral("UPDATE produits SET syncId = ? WHERE id = ? AND entrepriseId = ? AND "
                                     "etablissementId = ?"),
                      {syncId, id, entrepriseId, etablissementId});
    } else {
        // A lot is reached through its product, already read in the caller's context.
        txn.rawUpdate(QStringLiteral("UPDATE lots SET syncId = ? WHERE id = ?"), {syncId, id});
    }
    return syncId;
}

} // namespace zelvan
