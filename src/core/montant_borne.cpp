/*
 * Tests an amount's finiteness and absolute value, bound included, so -2 000 000 000 000 passes
 * exiger; exigerPositif also refuses 0 and below, both by throwing.
 */
#include "core/montant_borne.h"

#include "core/zelvan_exception.h"

#include <cmath>

namespace zelvan {

bool MontantBorne::valide(double montant) {
    return std::isfinite(montant) && std::fabs(montant) <= limite;
}

void MontantBorne::exiger(double montant) {
    if (!valide(montant))
        throw ArgumentError(messageInvalide());
}

void MontantBorne::exigerPositif(double montant) {
    if (!valide(montant) || !(montant > 0.0))
        throw ArgumentError(messageInvalide());
}

} // namespace zelvan
