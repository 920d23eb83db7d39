/*
 * Sums, in signed half units, the stock movements carried by the JSON payloads of outbox events
 * that are not settled yet. The work is split into several queries according to where a payload
 * keeps its quantity: in its lines, in a list nested under the lines, or at its top level. Both
 * public methods give one argument list to their queries, so each query must keep its placeholders
 * in the same order: enterprise, establishment, excluded aggregate, then the product or lot id.
 */
#include "sync/stock_non_acquitte.h"

namespace zelvan {

namespace {

// Half units of a JSON quantity, as the writers round them.
QString demiUnites(const QString& expression) {
    // Doubles before rounding, so 1.5 becomes 3, where rounding first would lose the half. An
    // absent JSON key gives NULL, which passes through ROUND and CAST, and SUM then skips it.
    return QStringLiteral("CAST(ROUND((%1) * 2) AS INTEGER)").arg(expression);
}

// A cancellation undoes its aggregate: its lines count the other way.
const QString signeAction =
    QStringLiteral("(CASE WHEN json_extract(o.payload, '$.action') = 'cancellation' THEN -1 ELSE 1 END)");

// Every event of the pair not settled yet: not acknowledged, or acknowledged but not yet
// held by the server's figures this device applied (its own copy has not come back in a
// pull). The partial index on the unsettled events serves it, so that the history of
// settled events is never read.
const QString enAttente = QStringLiteral(
    "o.entrepriseId = ? AND o.etablissementId = ? AND o.settledAtUtc IS NULL AND o.operation <> 'delete' "
    "AND o.entityId <> ?");

// A sale line counts as negative, a purchase line as positive, and an inventory line by its own
// delta; the action sign then flips the result for a cancellation. A sale line with quantiteX2 = 3
// gives -3, and its cancellation gives +3.
QString requeteProduit() {
    // quantiteX2 is already in half units and is taken as it is; quantite serves only when that
    // key is absent, and must be converted.
    const QString ligneVente = QStringLiteral("COALESCE(json_extract(l.value, '$.quantiteX2'), ") +
                               demiUnites(QStringLiteral("json_extract(l.value, '$.quantite')")) +
                               QStringLiteral(")");
    // json_each yields one row per payload line, so a product present on two lines of one
    // aggregate is counted for both.
    return QStringLiteral("SELECT COALESCE(SUM(CASE o.entityType WHEN 'saleAggregate' THEN -") + ligneVente +
           QStringLiteral(" WHEN 'purchaseAggregate' THEN ") +
           demiUnites(QStringLiteral("json_extract(l.value, '$.quantite')")) +
           QStringLiteral(" WHEN 'inventoryAggregate' THEN ") +
           demiUnites(QStringLiteral("json_extract(l.value, '$.delta')")) + QStringLiteral(" ELSE 0 END * ") +
           signeAction +
           QStringLiteral("), 0) FROM sync_outbox o, json_each(o.payload, '$.lines') l WHERE ") + enAttente +
           QStringLiteral(" AND o.entityType IN ('saleAggregate', 'purchaseAggregate', 'inventoryAggregate') "
                          "AND json_extract(l.value, '$.productSyncId') = ?");
}

// An adjustment keeps its product and delta at the top level of the payload. It needs its own
// query, since a join on '$.lines' would give no row for a payload without lines.
QString requeteAjustementProduit() {
    return QStringLiteral("SELECT COALESCE(SUM(") +
           demiUnites(QStringLiteral("json_extract(o.payload, '$.delta')")) +
           QStringLiteral("), 0) FROM sync_outbox o WHERE ") + enAttente +
           QStringLiteral(" AND o.entityType = 'stockAdjustmentAggregate' "
                          "AND json_extract(o.payload, '$.productSyncId') = ?");
}

// The second json_each opens the allocations inside each line: a line split over two lots gives
// two rows, and a line without allocations gives none.
QString requeteLot() {
    const QString allocationVente = QStringLiteral("COALESCE(json_extract(a.value, '$.quantiteX2'), ") +
                                    demiUnites(QStringLiteral("json_extract(a.value, '$.quantite')")) +
                                    QStringLiteral(")");
    return QStringLiteral("SELECT COALESCE(SUM(CASE o.entityType WHEN 'saleAggregate' THEN -") +
           allocationVente + QStringLiteral(" WHEN 'purchaseAggregate' THEN ") +
           demiUnites(QStringLiteral("json_extract(a.value, '$.quantite')")) +
           QStringLiteral(" ELSE 0 END * ") + signeAction +
           QStringLiteral("), 0) FROM sync_outbox o, json_each(o.payload, '$.lines') l, "
                          "json_each(l.value, '$.lotAllocations') a WHERE ") +
           enAttente +
           QStringLiteral(" AND o.entityType IN ('saleAggregate', 'purchaseAggregate') "
                          "AND json_extract(a.value, '$.lotSyncId') = ?");
}

// Inventories keep their lot figures under lotLines instead of lotAllocations, hence a query apart
// from the sales and purchases.
QString requeteInventaireLot() {
    return QStringLiteral("SELECT COALESCE(SUM(") +
           demiUnites(QStringLiteral("json_extract(a.value, '$.delta')")) +
           QStringLiteral("), 0) FROM sync_outbox o, json_each(o.payload, '$.lines') l, "
                          "json_each(l.value, '$.lotLines') a WHERE ") +
           enAttente +
           QStringLiteral(
               " AND o.entityType = 'inventoryAggregate' AND json_extract(a.value, '$.lotSyncId') = ?");
}

// An adjustment that names no lot compares NULL with the id and is left out here; it still counts
// for its product.
QString requeteAjustementLot() {
    return QStringLiteral("SELECT COALESCE(SUM(") +
           demiUnites(QStringLiteral("json_extract(o.payload, '$.delta')")) +
           QStringLiteral("), 0) FROM sync_outbox o WHERE ") + enAttente +
           QStringLiteral(" AND o.entityType = 'stockAdjustmentAggregate' "
                          "AND json_extract(o.payload, '$.lotSyncId') = ?");
}

qint64 somme(DatabaseExecutor& executor, const QString& requete, const QVariantList& arguments) {
    qint64 total = 0;
    // An aggregate SELECT without GROUP BY returns exactly one row, and its COALESCE turns an
    // empty sum into 0, so column 0 holds a number even when no event matches.
    executor.rawQueryEach(requete, arguments,
                          [&total](const SqlRowView& ligne) { total += ligne.integer(0); });
    return total;
}

} // namespace

// With a pending sale of 1.5, a purchase of 4 and an adjustment of -0.5, the lines give -3 + 8 =
// 5, the adjustments give -1, and the result is 4, that is 2 units.
qint64 StockNonAcquitte::produitX2(DatabaseExecutor& executor, qint64 entrepriseId, qint64 etablissementId,
                                   const QString& productSyncId, const QString& exclu) {
    // Local statics build each text at the first call and reuse it; C++ makes that initialisation
    // thread-safe.
    static const QString lignes = requeteProduit();
    static const QString ajustements = requeteAjustementProduit();
    const QVariantList arguments{entrepriseId, etablissementId, exclu, productSyncId};
    return somme(executor, lignes, arguments) + somme(executor, ajustements, arguments);
}

qint64 StockNonAcquitte::lotX2(DatabaseExecutor& executor, qint64 entrepriseId, qint64 etablissementId,
                               const QString& lotSyncId, const QString& exclu) {
    static const QString allocations = requeteLot();
    static const QString inventaires = requeteInventaireLot();
    static const QString ajustements = requeteAjustementLot();
    const QVariantList arguments{entrepriseId, etablissementId, exclu, lotSyncId};
    // The three queries select different entity types, so no event is counted twice.
    return somme(executor, allocations, arguments) + somme(executor, inventaires, arguments) +
           somme(executor, ajustements, arguments);
}

} // namespace zelvan
