#pragma once

#include "inventory/ui/services_pages_inventaire.h"

namespace zelvan {

class EntreesModules;
struct PageServices;

// The inventory pages' services, taken from the application's.
ServicesPagesInventaire servicesPagesInventaire(PageServices& services);

// The drawer's entry of the physical inventories.
void enregistrerEntreesInventaire(EntreesModules& modules);

} // namespace zelvan
