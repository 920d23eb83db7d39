/*
 * Supplies the small operations on scan records: telling whether a scan raised a quantity,
 * building a history entry from a result, and copying an entry with another cancelled state.
 */
#include "catalogue/scan_produit.h"

#include <cmath>

namespace zelvan {

bool ActionScanProduit::aAugmenteLaQuantite() const {
    if (std::isnan(quantiteAvant) || std::isnan(quantiteApres)) {
        return false;
    }
    // Going from 2 to 3 is an increase; an unchanged or lower quantity is not.
    return quantiteApres - quantiteAvant > 0;
}

EntreeHistoriqueScan EntreeHistoriqueScan::depuisResultat(const ResultatScanProduit& resultat,
                                                          std::optional<ActionScanProduit> action,
                                                          std::optional<double> quantiteApres) {
    EntreeHistoriqueScan entree;
    entree.code = resultat.code;
    entree.source = resultat.source;
    entree.statut = resultat.statut;
    entree.message = resultat.message;
    entree.date = resultat.date;
    entree.produit = resultat.produit;
    entree.action = action;
    // Stored exactly as the caller gave it, without being derived from or compared with the
    // quantities inside the action.
    entree.quantiteApres = quantiteApres;
    entree.annule = false;
    return entree;
}

EntreeHistoriqueScan EntreeHistoriqueScan::copyWith(bool annuleVoulu) const {
    // The original entry is left untouched, so the caller must store the returned copy for the
    // change to show.
    EntreeHistoriqueScan copie = *this;
    copie.annule = annuleVoulu;
    return copie;
}

} // namespace zelvan
