#pragma once

namespace zelvan {

class EntreesModules;
struct PageServices;
struct ServicesFormulaireProduit;

// What the product pages receive from the shared services.
ServicesFormulaireProduit servicesFormulaireProduit(PageServices& services);

// The catalogue's entries: "Codes-barres et scanners" in the settings hub, "Produits" in the navigation.
void enregistrerEntreesCatalogue(EntreesModules& modules);

} // namespace zelvan
