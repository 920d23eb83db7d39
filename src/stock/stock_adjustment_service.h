#pragma once

#include "core/database_executor.h"
#include "stock/mouvement_lot.h"
#include "stock/mouvement_stock.h"
#include "stock/mouvement_stock_produit.h"

#include <optional>

namespace zelvan {

class AuditWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class MouvementStockService;
class OutboxWriter;
class PermissionAuthorizer;

// Changes a product's stock by hand, and one of its lots when the product is tracked by
// lots, by a signed variation with a reason. One adjustment writes, all or nothing: the
// product's stock, the lot, one journal movement, the aggregate in the outbox (when the
// context synchronises) and its local copy in `stock_adjustments_sync`.
class StockAdjustmentService {
public:
    static QString permissionAjustement() { return QStringLiteral("inventaires.executer"); }

    // `horloge` dates the adjustments and makes their references ("AJU-<microseconds>").
    StockAdjustmentService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                           PermissionAuthorizer& autorisations, AuditWriter& journal, OutboxWriter& outbox,
                           MouvementStockService& mouvements, Horloge& horloge);

    // Inside the caller's transaction; checks no permission (the caller holds its own).
    // The origin id and kind become the movement's `sourceId` and `sourceType`. Every refusal
    // is a StockAdjustmentException, so that the caller's whole transaction is rolled back;
    // a variation that is not a whole number of half units is refused with the code
    // "QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE".
    MouvementStock ajusterDansTransaction(DatabaseExecutor& transaction, const QString& motif,
                                          qint64 produitId, std::optional<qint64> origineId,
                                          const QString& origineType, double variation,
                                          std::optional<qint64> lotId = std::nullopt,
                                          const std::optional<QString>& typeMouvement = std::nullopt);

    // The lot correction of the lot detail page: requires "inventaires.executer" before
    // anything else, runs in a transaction of its own with the origin kind "ajustement_lot",
    // and writes the audit entry after the commit.
    MouvementStock ajusterStock(qint64 lotId, const QString& motif, qint64 produitId, qint64 origineId,
                                double variation);

    static QString messageDemiUnite() {
        return QStringLiteral("La variation doit être un nombre entier de demi-unités.");
    }

private:
    DatabaseHelper& m_db;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    AuditWriter& m_journal;
    OutboxWriter& m_outbox;
    MouvementStockProduit m_stock;
    MouvementLot m_lots;
    Horloge& m_horloge;
};

} // namespace zelvan
