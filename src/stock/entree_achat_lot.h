#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvan {

// What a purchase or a goods receipt brings into one lot. Named fields, so that a caller
// cannot pass the prices and quantities in the wrong order.
struct EntreeAchatLot {
    qint64 produitId = 0;
    QString numeroLot;
    double quantite = 0.0;  // units (the line's half units divided by 2)
    double prixAchat = 0.0; // unit purchase price of the line
    std::optional<qint64> fournisseurId;
    std::optional<QDateTime> dateFabrication;
    std::optional<QDateTime> datePeremption;
    QDateTime dateEntree; // the purchase date, or the date the receipt passes
};

} // namespace zelvan
