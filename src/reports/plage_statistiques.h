#pragma once

#include <QDateTime>
#include <chrono>

namespace zelvan {

// The half-open range [debut, fin) of local date-times a statistics load reads.
struct PlageStatistiques {
    QDateTime debut;
    QDateTime fin;

    std::chrono::milliseconds duree() const { return std::chrono::milliseconds(debut.msecsTo(fin)); }
    // The whole calendar days from debut to fin: a day across a change of summer time still
    // counts as one, where 24-hour steps would leave it an hour short or long.
    qint64 joursEntiers() const {
        qint64 jours = debut.date().daysTo(fin.date());
        if (jours > 0 && fin.time() < debut.time()) {
            --jours;
        }
        return jours;
    }

    bool operator==(const PlageStatistiques&) const = default;
};

} // namespace zelvan
