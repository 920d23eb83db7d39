#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace zelvan {

// The contract of the stock-adjustment aggregate (schema "ZELVAN_STOCK_ADJUSTMENT_AGGREGATE",
// version 1, actions "adjustment" and "loss"): the same rules hold where it is built and on
// every device that receives it.
class SyncStockAdjustmentAggregate {
public:
    static QString schema() { return QStringLiteral("ZELVAN_STOCK_ADJUSTMENT_AGGREGATE"); }
    static constexpr int version = 1;
    static QString messageContrat() { return QStringLiteral("Contrat d’ajustement de stock invalide."); }
    static QString messagePerte() { return QStringLiteral("Contrat de perte de stock invalide."); }
    static QString messageLot() { return QStringLiteral("Référence de lot invalide."); }

    // The seventeen keys, in the order the aggregate is built.
    static const QStringList& cles();

    // Returns the aggregate unchanged when it keeps the rules; otherwise throws FormatError
    // with one of the three messages above.
    static const nlohmann::ordered_json& validate(const nlohmann::ordered_json& aggregat);
};

} // namespace zelvan
