#pragma once

#include "printing/resultat_impression.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan {

// One failed thermal print of a sale on one printer, an entry of the failed-print queue.
struct TentativeImpression {
    qint64 venteId = 0;
    QString reference;
    QString imprimanteId;
    // The last attempt, written as local ISO-8601 without zone.
    QDateTime dateTentative;
    int nombreTentatives = 1;
    StatutImpression dernierStatut = StatutImpression::erreurImpression;

    // Absent members take their defaults (an unreadable date the epoch); a member of the
    // wrong JSON type throws, so that the queue skips this entry alone.
    static TentativeImpression fromMap(const nlohmann::ordered_json& objet);
    // The six keys in order.
    nlohmann::ordered_json toMap() const;
    // Entries of no sale, or retried more than five times, are left out of the queue.
    bool retenue() const { return venteId >= 1 && nombreTentatives <= 5; }

    bool operator==(const TentativeImpression&) const = default;
};

} // namespace zelvan
