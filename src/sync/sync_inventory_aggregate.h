#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan {

// The contract of a closed physical inventory ("ZELVAN_INVENTORY_AGGREGATE", version 1):
// the counted lines and, for a product tracked by lots, how the count was spread over them.
// Checked by the validation before the event leaves the device.
class SyncInventoryAggregate {
public:
    static inline const QString schema = QStringLiteral("ZELVAN_INVENTORY_AGGREGATE");
    static inline const QString entityType = QStringLiteral("inventoryAggregate");
    static constexpr int version = 1;

    // Returns the payload unchanged, or throws FormatError with the message of the first
    // rule it breaks: the header (keys, schema, version, identity, action), the lines, each
    // line's identities and figures, each lot line's.
    static const nlohmann::ordered_json& validate(const nlohmann::ordered_json& payload);

    static QString messageContrat() { return QStringLiteral("Contrat d’inventaire synchronise invalide."); }
    static QString messageSansLigne() { return QStringLiteral("Inventaire synchronise sans ligne."); }
    static QString messageLigne() { return QStringLiteral("Ligne d’inventaire invalide."); }
    static QString messageLigneIncoherente() { return QStringLiteral("Ligne d’inventaire incoherente."); }
    static QString messageLot() { return QStringLiteral("Ligne de lot invalide."); }
    static QString messageLotIncoherent() { return QStringLiteral("Ligne de lot incoherente."); }
};

} // namespace zelvan
