#pragma once

#include "inventory/ui/services_pages_inventaire.h"

#include <functional>

namespace zelvan {

class EntreesModules;
struct PageServices;

// The inventory pages' services, taken from the application's, with the pages counting by
// scan opens.
ServicesPagesInventaire servicesPagesInventaire(PageServices& services, OuverturesScanInventaire ouvertures);

// The drawer's entry of the physical inventories; `ouvertures` gives counting by scan the
// pages it opens.
void enregistrerEntreesInventaire(EntreesModules& modules,
                                  std::function<OuverturesScanInventaire(PageServices&)> ouvertures);

} // namespace zelvan
