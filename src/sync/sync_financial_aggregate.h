#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan {

// The contract of the receivable and payable payloads (an account, its creation and its
// payments), checked before the event leaves the device.
class SyncFinancialAggregate {
public:
    static inline const QString receivableEntityType = QStringLiteral("receivableAggregate");
    static inline const QString payableEntityType = QStringLiteral("payableAggregate");
    static inline const QString receivableSchema = QStringLiteral("ZELVAN_RECEIVABLE_AGGREGATE");
    static inline const QString payableSchema = QStringLiteral("ZELVAN_PAYABLE_AGGREGATE");

    // Returns the payload unchanged, or throws FormatError: "Reglement synchronise invalide."
    // for a payment without its id or a positive amount, "Contrat financier synchronise
    // invalide." for every other breach (schema, version, keys, ids, action).
    static const nlohmann::ordered_json& validate(const QString& entityType,
                                                  const nlohmann::ordered_json& payload);

    static QString messageReglement() { return QStringLiteral("Reglement synchronise invalide."); }
    static QString messageContrat() { return QStringLiteral("Contrat financier synchronise invalide."); }
};

} // namespace zelvan
