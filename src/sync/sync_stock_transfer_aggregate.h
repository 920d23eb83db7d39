#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan {

// The contract of a stock transfer between two establishments of one enterprise
// ("ZELVAN_STOCK_TRANSFER_AGGREGATE", version 1): each line carries both sides' stock before
// and after, and each lot allocation both lots' quantities, so that each side checks and
// applies its own half.
class SyncStockTransferAggregate {
public:
    static inline const QString schema = QStringLiteral("ZELVAN_STOCK_TRANSFER_AGGREGATE");
    static inline const QString entityType = QStringLiteral("stockTransferAggregate");

    static QString messageContrat() { return QStringLiteral("Contrat de transfert de stock invalide."); }
    static QString messageSansLigne() { return QStringLiteral("Transfert de stock sans ligne."); }
    static QString messageLigne() { return QStringLiteral("Ligne de transfert invalide."); }
    static QString messageAllocation() { return QStringLiteral("Allocation de transfert invalide."); }
    static QString messageProjectionLot() { return QStringLiteral("Projection de lot invalide."); }
    static QString messageProjection() { return QStringLiteral("Projection de transfert invalide."); }
    static QString messageProjectionIncoherente() {
        return QStringLiteral("Projection de transfert incohérente.");
    }
    static QString messageAllocationsIncompletes() {
        return QStringLiteral("Allocations de lots incomplètes.");
    }

    // Returns the aggregate unchanged, or throws FormatError with the message of the first
    // rule it breaks. A number field holding another kind of value, or `lotAllocations` that
    // is neither a list nor null, throws ArgumentError.
    static const nlohmann::ordered_json& validate(const nlohmann::ordered_json& aggregat);
};

} // namespace zelvan
