#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan {

// The contract of a direct purchase or its cancellation ("ZELVAN_PURCHASE_AGGREGATE",
// version 1), checked before the event leaves the device and again by the outbox.
class SyncPurchaseAggregate {
public:
    static inline const QString schema = QStringLiteral("ZELVAN_PURCHASE_AGGREGATE");
    static inline const QString entityType = QStringLiteral("purchaseAggregate");

    // Returns the payload unchanged, or throws FormatError with the message of the first
    // rule it breaks: keys, schema and version; identity and lines; each line is an object;
    // each line's keys and quantity; the lot allocation of a tracked line; no allocation on
    // an untracked one.
    static const nlohmann::ordered_json& validate(const nlohmann::ordered_json& payload);

    static QString messageContrat() { return QStringLiteral("Contrat d’achat synchronise invalide."); }
    static QString messageIncomplet() { return QStringLiteral("Achat synchronise incomplet."); }
    static QString messageLigneObjet() { return QStringLiteral("Ligne d’achat invalide."); }
    static QString messageLigne() { return QStringLiteral("Ligne d’achat synchronise invalide."); }
    static QString messageAllocation() { return QStringLiteral("Allocation du lot d’achat invalide."); }
    static QString messageAllocationInattendue() { return QStringLiteral("Allocation de lot inattendue."); }
};

} // namespace zelvan
