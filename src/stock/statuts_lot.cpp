#include "stock/statuts_lot.h"

#include "core/horloge.h"

namespace zelvan {

QString StatutsLot::calculer(const std::optional<QDateTime>& datePeremption, double quantite,
                             const std::optional<QDateTime>& maintenant) {
    if (!(quantite > 0)) {
        return epuise();
    }
    if (!datePeremption || !datePeremption->isValid()) {
        return actif();
    }
    // Calendar days in local time: the time of day of either date plays no part.
    const QDate aujourdHui = (maintenant ? *maintenant : HorlogeSysteme().maintenant()).toLocalTime().date();
    const QDate jourPeremption = datePeremption->toLocalTime().date();
    return jourPeremption < aujourdHui ? expire() : actif();
}

} // namespace zelvan
