#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan {

// The contract of a sale or cancellation payload ("ZELVAN_SALE_AGGREGATE", version 1),
// checked before the event leaves the device and again by the outbox.
class SyncSaleAggregate {
public:
    static inline const QString schema = QStringLiteral("ZELVAN_SALE_AGGREGATE");
    static inline const QString entityType = QStringLiteral("saleAggregate");

    // Returns the payload unchanged, or throws FormatError with the message of the first
    // rule it breaks: keys, schema and version; identity and lines; each line; the server
    // stock projection; the allocation lists; each allocation; the allocations' total.
    static const nlohmann::ordered_json& validate(const nlohmann::ordered_json& payload);

    static QString messageContrat() { return QStringLiteral("Contrat de vente synchronisee invalide."); }
    static QString messageIncomplete() { return QStringLiteral("Vente synchronisee incomplete."); }
    static QString messageLigne() { return QStringLiteral("Ligne de vente synchronisee invalide."); }
    static QString messageProjectionStock() {
        return QStringLiteral("Projection serveur de stock invalide.");
    }
    static QString messageAllocations() { return QStringLiteral("Allocations de lots invalides."); }
    static QString messageAllocation() { return QStringLiteral("Allocation de lot invalide."); }
    static QString messageAllocationsIncompletes() {
        return QStringLiteral("Allocation de lots incomplète.");
    }
};

} // namespace zelvan
