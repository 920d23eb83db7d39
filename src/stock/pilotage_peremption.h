#pragma once

#include "stock/lot.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <optional>

namespace zelvan {

// The categories of expiry steering, declared in order of urgency.
enum class CategoriePeremption { expire, critique, surveiller, moyenne, sansDate, sain, epuise };

// The lots of one category: how many, their units and their value at purchase price.
struct SynthesePeremption {
    int nombreLots = 0;
    double quantite = 0.0;
    double valeur = 0.0;

    bool operator==(const SynthesePeremption&) const = default;
};

// One lot as the steering sees it: its status computed for today, its category and its
// whole days left (negative once past, absent without expiry date).
struct LotPilotage {
    Lot lot;
    CategoriePeremption categorie = CategoriePeremption::sansDate;
    std::optional<int> joursRestants;
};

// The expiry steering of a list of lots. Pure: it reads and writes nothing.
struct PilotagePeremption {
    QList<LotPilotage> lots;
    QMap<CategoriePeremption, SynthesePeremption> syntheses;

    // `maintenant` absent: the machine's clock (services pass their own clock's moment).
    // Only its calendar day counts.
    static PilotagePeremption calculer(const QList<Lot>& lots,
                                       const std::optional<QDateTime>& maintenant = std::nullopt);
    static CategoriePeremption categoriser(std::optional<int> joursRestants, const QString& statut,
                                           double quantite);
    // Calendar days from the reference's day to the expiry's day, both read in local time, so
    // that a night of 23 or 25 hours still counts as one day.
    static std::optional<int> joursAvantPeremption(const std::optional<QDateTime>& datePeremption,
                                                   const QDateTime& reference);

    SynthesePeremption synthese(CategoriePeremption categorie) const {
        return syntheses.value(categorie, SynthesePeremption{});
    }
};

} // namespace zelvan
