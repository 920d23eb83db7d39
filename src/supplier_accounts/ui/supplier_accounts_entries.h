#pragma once

#include "supplier_accounts/ui/affichage_fournisseurs.h"

namespace zelvan {

class EntreesModules;
struct PageServices;

// The supplier-account pages' services, taken from the application's.
ServicesPagesFournisseurs servicesPagesFournisseurs(PageServices& services);

// The drawer's entries of the supplier debts and the settlement vouchers.
void enregistrerEntreesFournisseurs(EntreesModules& modules);

} // namespace zelvan
