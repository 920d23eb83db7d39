/*
 * Builds cart lines and computes their sale and cost amounts from a quantity counted in half
 * units. Decimal quantities are converted through QuantiteX2 both on creation and on copy, so one
 * rule decides which are accepted. Changes produce a new line and leave the current one as it was.
 */
#include "sales/ligne_panier.h"

#include "core/format_error.h"

#include <cmath>

namespace zelvan {

LignePanier::LignePanier(const Produit& produit_, QuantiteX2 quantiteX2_,
                         ModeSelectionLots modeSelectionLots_, QList<LotConsomme> lotsSelectionnes_)
    : produit(produit_), quantiteX2(quantiteX2_), modeSelectionLots(modeSelectionLots_),
      lotsSelectionnes(std::move(lotsSelectionnes_)) {}

LignePanier LignePanier::avecQuantite(const Produit& produit, double quantite,
                                      ModeSelectionLots modeSelectionLots,
                                      QList<LotConsomme> lotsSelectionnes) {
    return LignePanier(produit, QuantiteX2::depuisStockHistorique(quantite), modeSelectionLots,
                       std::move(lotsSelectionnes));
}

double LignePanier::sousTotal() const {
    return static_cast<double>(quantiteX2.montantXaf(produit.prixVente));
}

double LignePanier::coutTotal() const {
    if (!std::isfinite(produit.prixAchat) || produit.prixAchat < 0)
        throw FormatError(QuantiteX2::codePrixInvalide());
    // Half a unit can leave a fraction, which is kept: 1.5 units bought at 333 cost 499.5.
    return quantiteX2.enUnites() * produit.prixAchat;
}

LignePanier LignePanier::copyWith(std::optional<double> quantite, std::optional<ModeSelectionLots> mode,
                                  std::optional<QList<LotConsomme>> lots) const {
    const QuantiteX2 nouvelle = quantite ? QuantiteX2::depuisStockHistorique(*quantite) : quantiteX2;
    // The comparison is on converted values, so passing the quantity the line already has keeps
    // its lots and mode.
    if (nouvelle != quantiteX2)
        return LignePanier(produit, nouvelle);
    return LignePanier(produit, nouvelle, mode.value_or(modeSelectionLots), lots.value_or(lotsSelectionnes));
}

} // namespace zelvan
