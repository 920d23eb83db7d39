/*
 * Checks that a product's stored prices can be used in a cart line, and turns a refusal into
 * either a fixed code or a French sentence naming the product.
 */
#include "sales/erreur_prix_ligne_panier.h"

#include <cmath>

namespace zelvan {

QString texteErreurPrixLignePanier(ErreurPrixLignePanier erreur) {
    return erreur == ErreurPrixLignePanier::coutAchatInvalide
               ? QStringLiteral("ErreurPrixLignePanier.coutAchatInvalide")
               : QStringLiteral("ErreurPrixLignePanier.prixVenteInvalide");
}

std::optional<ErreurPrixLignePanier> verifierPrixLignePanier(const Produit& produit) {
    // The finiteness test is needed beside the sign test because NaN < 0 is false and would pass.
    if (!std::isfinite(produit.prixAchat) || produit.prixAchat < 0)
        return ErreurPrixLignePanier::coutAchatInvalide;
    // Comparing with the rounded value refuses fractions: 1500.5 rounds to 1501 and differs, while
    // 1500 and 0 pass.
    if (!std::isfinite(produit.prixVente) || produit.prixVente < 0 ||
        std::round(produit.prixVente) != produit.prixVente)
        return ErreurPrixLignePanier::prixVenteInvalide;
    return std::nullopt;
}

QString messageErreurPrixLignePanier(const Produit& produit, ErreurPrixLignePanier erreur) {
    if (erreur == ErreurPrixLignePanier::prixVenteInvalide)
        return QStringLiteral("Le prix de vente de « ") + produit.nom +
               QStringLiteral(" » doit être un montant entier en FCFA, fini et non négatif.");
    return QStringLiteral("Le coût d’achat de « ") + produit.nom + QStringLiteral(" » est invalide.");
}

} // namespace zelvan
