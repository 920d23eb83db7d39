#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One lot consumed by a sale line.
struct DetailVenteLot {
    qint64 venteDetailId = 0;
    double quantite = 0.0;
    QString numeroLot;
    // Absent when the column is NULL, empty or not a valid date.
    std::optional<QDateTime> datePeremption;

    static DetailVenteLot fromMap(const QVariantMap& ligne);
};

} // namespace zelvan
