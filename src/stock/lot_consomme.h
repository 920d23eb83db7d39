#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zelvan {

// One lot allocation of a sale line: which lot, how many units (halves allowed) and the lot's
// number and expiry as they stood when the allocation was made.
struct LotConsomme {
    qint64 lotId = 0;
    double quantite = 0.0;
    QString numeroLot;
    std::optional<QDateTime> datePeremption;

    bool operator==(const LotConsomme&) const = default;
};

} // namespace zelvan
