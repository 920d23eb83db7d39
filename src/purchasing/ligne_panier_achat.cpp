/*
 * Builds purchase cart lines as values and derives their amounts. `creer` fills a line from a
 * product and `copyWith` changes a copy; both settle the quantity in half units and mark a sale
 * price that differs from the product's. Subtotal and margin are computed from the stored figures
 * at each call.
 */
#include "purchasing/ligne_panier_achat.h"

#include "core/format_error.h"

#include <cmath>

namespace zelvan {

bool prixPanierAchatValide(double prix) {
    return std::isfinite(prix) && prix >= 0;
}

namespace {

// Exact comparison without tolerance; a NaN price counts as different, since NaN equals nothing.
bool prixDifferent(double prix, const Produit& produit) {
    return !(prix == produit.prixVente);
}

} // namespace

LignePanierAchat LignePanierAchat::creer(const Produit& produit, std::optional<double> quantite,
                                         double prixAchatUnitaire, const Options& options) {
    LignePanierAchat l;
    l.produit = produit;
    // `quantiteX2` wins when both quantities are given; with neither, the line starts at zero.
    l.quantiteX2 =
        options.quantiteX2 ? *options.quantiteX2 : QuantiteX2::depuisStockHistorique(quantite.value_or(0.0));
    l.prixAchatUnitaire = prixAchatUnitaire;
    l.prixVente = options.prixVente.value_or(produit.prixVente);
    l.prixVenteModifie = options.prixVente && prixDifferent(*options.prixVente, produit);
    l.numeroLot = options.numeroLot;
    l.dateFabricationLot = options.dateFabricationLot;
    l.datePeremptionLot = options.datePeremptionLot;
    return l;
}

LignePanierAchat LignePanierAchat::copyWith(const Modifications& m) const {
    LignePanierAchat l = *this;
    if (m.quantite)
        l.quantiteX2 = QuantiteX2::depuisStockHistorique(*m.quantite);
    if (m.prixAchatUnitaire)
        l.prixAchatUnitaire = *m.prixAchatUnitaire;
    if (m.prixVente) {
        l.prixVente = *m.prixVente;
        // Compared again at each change, so typing the product's own price back clears the mark.
        l.prixVenteModifie = prixDifferent(*m.prixVente, produit);
    }
    if (m.numeroLot)
        l.numeroLot = *m.numeroLot;
    // The clearing flag wins over a date given with it.
    if (m.effacerDateFabrication)
        l.dateFabricationLot.reset();
    else if (m.dateFabricationLot)
        l.dateFabricationLot = m.dateFabricationLot;
    if (m.effacerDatePeremption)
        l.datePeremptionLot.reset();
    else if (m.datePeremptionLot)
        l.datePeremptionLot = m.datePeremptionLot;
    return l;
}

double LignePanierAchat::sousTotal() const {
    if (!prixPanierAchatValide(prixAchatUnitaire))
        throw FormatError(codePrixInvalide());
    // 3 half units at 10.0 give 3 / 2.0 * 10.0 = 15.0.
    return static_cast<double>(quantiteX2.valeurX2) / 2.0 * prixAchatUnitaire;
}

bool LignePanierAchat::margeNonPositive() const {
    const double marge = prixVente - prixAchatUnitaire;
    return !std::isnan(marge) && marge <= 0;
}

std::optional<double> LignePanierAchat::pourcentageMarge() const {
    if (prixAchatUnitaire == 0)
        return std::nullopt;
    // Bought at 100 and sold at 125, the margin is 25.0 percent of the purchase price.
    return (prixVente - prixAchatUnitaire) / prixAchatUnitaire * 100.0;
}

} // namespace zelvan
