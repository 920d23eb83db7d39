/*
 * Reduces a restocking proposal to one shared supplier id, scanning the lines once and giving up
 * at the first missing or different supplier.
 */
#include "purchase_documents/assistant_zelvan_preparation_reapprovisionnement.h"

namespace zelvan {

std::optional<qint64> AssistantZelvanPreparationReapprovisionnement::fournisseurCommunId() const {
    std::optional<qint64> commun;
    for (const Ligne& ligne : lignes) {
        if (!ligne.fournisseurId || (commun && *commun != *ligne.fournisseurId))
            return std::nullopt;
        commun = ligne.fournisseurId;
    }
    return commun;
}

} // namespace zelvan
