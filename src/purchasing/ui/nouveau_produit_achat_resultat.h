#pragma once

#include "catalogue/produit.h"

#include <QMetaType>

namespace zelvan {

// What the product creation of a purchase hands back: the product as stored (its id and
// code included), the quantity bought (a whole number of at least 1) and the unit purchase
// price typed.
struct NouveauProduitAchatResultat {
    Produit produit;
    double quantite = 1;
    double prixAchat = 0;
};

} // namespace zelvan

Q_DECLARE_METATYPE(zelvan::NouveauProduitAchatResultat)
