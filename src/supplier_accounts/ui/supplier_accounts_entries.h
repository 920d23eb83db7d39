#pragma once

#include "supplier_accounts/ui/affichage_fournisseurs.h"
#include "supplier_accounts/ui/releve_fournisseur_page.h"

#include <functional>

namespace zelvan {

class EntreesModules;
struct PageServices;

// The supplier-account pages' services, taken from the application's.
ServicesPagesFournisseurs servicesPagesFournisseurs(PageServices& services);

// What the statement pages reach of the other subsystems, as the application makes it.
struct OuverturesReleves {
    ServicesPagesReleves::RechercheFournisseurs rechercher;
    ServicesPagesReleves::OuvrirBonAchat ouvrirBonAchat;
};
using FabriqueOuverturesReleves = std::function<OuverturesReleves(PageServices& services)>;

// The statement pages' services, taken from the application's.
ServicesPagesReleves servicesPagesReleves(PageServices& services, OuverturesReleves ouvertures);

// The drawer's entries of the supplier debts, the settlement vouchers and the statements.
void enregistrerEntreesFournisseurs(EntreesModules& modules, FabriqueOuverturesReleves releves = {});

} // namespace zelvan
