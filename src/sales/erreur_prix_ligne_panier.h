#pragma once

#include "catalogue/produit.h"

#include <QString>
#include <optional>

namespace zelvan {

// Why a product cannot be sold at its stored prices.
enum class ErreurPrixLignePanier { coutAchatInvalide, prixVenteInvalide };

// "ErreurPrixLignePanier.<name>".
QString texteErreurPrixLignePanier(ErreurPrixLignePanier erreur);

// The purchase price first (not finite or negative), then the sale price (not finite,
// negative or with a fraction); nothing when both can be sold.
std::optional<ErreurPrixLignePanier> verifierPrixLignePanier(const Produit& produit);

// The sentence shown to the cashier, naming the product. The currency word is fixed text.
QString messageErreurPrixLignePanier(const Produit& produit, ErreurPrixLignePanier erreur);

} // namespace zelvan
