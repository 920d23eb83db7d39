/*
 * Reduces raw values to finite numbers that can be summed, with 0 in place of whatever cannot be
 * used; the QVariant amount cleaner converts first, then hands over to the double one.
 */
#include "finance/nettoyage_montants.h"

#include <cmath>
#include <limits>

namespace zelvan {

double montantSain(double valeur) {
    return std::isfinite(valeur) && valeur > 0.0 ? valeur : 0.0;
}

double montantSain(const QVariant& valeur) {
    if (valeur.isNull()) {
        return 0.0;
    }
    bool ok = false;
    const double v = valeur.toDouble(&ok);
    return ok ? montantSain(v) : 0.0;
}

double montantSigne(double valeur) {
    return std::isfinite(valeur) ? valeur : 0.0;
}

qint64 entierSain(const QVariant& valeur) {
    if (valeur.isNull()) {
        return 0;
    }
    // Reals are handled apart because toLongLong would round them: here 2.7 gives 2 and 0.4 gives
    // 0.
    if (valeur.typeId() == QMetaType::Double || valeur.typeId() == QMetaType::Float) {
        const double v = valeur.toDouble();
        // A count past what an integer holds is not a count the shop could have.
        if (!std::isfinite(v) || v <= 0.0 || v >= static_cast<double>(std::numeric_limits<qint64>::max())) {
            return 0;
        }
        return static_cast<qint64>(std::trunc(v));
    }
    bool ok = false;
    const qint64 v = valeur.toLongLong(&ok);
    return ok && v > 0 ? v : 0;
}

} // namespace zelvan
