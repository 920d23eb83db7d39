#pragma once

namespace zelvan {

class ClotureInventaireService;
class InventaireClotureActionsService;
class InventaireService;
class ProduitService;
class SecurityContextService;

// What the inventory pages use, taken from the application's services: the inventories, the
// closing and its report, the products of the context and the rights of the signed-in user.
struct ServicesPagesInventaire {
    InventaireService& inventaires;
    ClotureInventaireService& clotures;
    InventaireClotureActionsService& rapports;
    ProduitService& produits;
    SecurityContextService& securite;
};

} // namespace zelvan
