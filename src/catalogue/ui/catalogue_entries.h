#pragma once

namespace zelvan {

class EntreesModules;

struct PageServices;
struct ServicesFormulaireProduit;

// What the product pages receive from the shared services.
ServicesFormulaireProduit servicesFormulaireProduit(PageServices& services);

// The catalogue's navigation entry: "Produits".
void enregistrerEntreesCatalogue(EntreesModules& modules);

} // namespace zelvan
