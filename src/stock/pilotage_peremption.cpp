/*
 * Sorts lots into expiry categories and totals the count, units and purchase value of each
 * category. calculer fixes one local midnight for the whole list, then takes each lot through
 * status, days left and category in that order, because categoriser needs the first two.
 */
#include "stock/pilotage_peremption.h"

#include "core/horloge.h"
#include "stock/statuts_lot.h"

namespace zelvan {

CategoriePeremption PilotagePeremption::categoriser(std::optional<int> joursRestants, const QString& statut,
                                                    double quantite) {
    // The negated comparison also catches a NaN quantity. This test comes first, so an empty lot
    // is epuise even when its date has passed.
    if (!(quantite > 0) || statut == QLatin1String("epuise")) {
        return CategoriePeremption::epuise;
    }
    if (statut == QLatin1String("expire") || (joursRestants && *joursRestants < 0)) {
        return CategoriePeremption::expire;
    }
    if (!joursRestants) {
        return CategoriePeremption::sansDate;
    }
    // A lot expiring today has 0 days left and lands here: only a negative count is past.
    if (*joursRestants <= 7) {
        return CategoriePeremption::critique;
    }
    if (*joursRestants <= 30) {
        return CategoriePeremption::surveiller;
    }
    // Days 31 to 90 fall through to moyenne: 90 gives moyenne, 91 gives sain.
    if (*joursRestants > 90) {
        return CategoriePeremption::sain;
    }
    return CategoriePeremption::moyenne;
}

std::optional<int> PilotagePeremption::joursAvantPeremption(const std::optional<QDateTime>& datePeremption,
                                                            const QDateTime& reference) {
    if (!datePeremption || !datePeremption->isValid()) {
        return std::nullopt;
    }
    return static_cast<int>(reference.toLocalTime().date().daysTo(datePeremption->toLocalTime().date()));
}

PilotagePeremption PilotagePeremption::calculer(const QList<Lot>& lots,
                                                const std::optional<QDateTime>& maintenant) {
    // The machine's clock is read at most once, so lots handled around midnight share the same
    // day.
    const QDate jour = (maintenant ? *maintenant : HorlogeSysteme().maintenant()).toLocalTime().date();
    const QDateTime aujourdhui(jour, QTime(0, 0), Qt::LocalTime);
    PilotagePeremption resultat;
    for (const Lot& lot : lots) {
        const QString statut = StatutsLot::calculer(lot.datePeremption, lot.quantiteDisponible, aujourdhui);
        const auto jours = joursAvantPeremption(lot.datePeremption, aujourdhui);
        const CategoriePeremption categorie = categoriser(jours, statut, lot.quantiteDisponible);
        resultat.lots.append(LotPilotage{lot.copyWith(std::nullopt, std::nullopt, statut), categorie, jours});
        SynthesePeremption& somme = resultat.syntheses[categorie];
        somme.nombreLots += 1;
        somme.quantite += lot.quantiteDisponible;
        somme.valeur += lot.quantiteDisponible * lot.prixAchat;
    }
    return resultat;
}

} // namespace zelvan
