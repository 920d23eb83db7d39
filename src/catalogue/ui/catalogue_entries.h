#pragma once

#include "catalogue/ui/ajouter_produit_page.h"

namespace zelvan {

class EntreesModules;
class FabriqueCameraCodeBarres;
class Horloge;
class SecurityContextService;
struct PageServices;

// What the product pages receive from the shared services.
ServicesFormulaireProduit servicesFormulaireProduit(PageServices& services);

// Pushes the camera scanner in single mode onto the navigator of the page that asks, and
// hands its read back; leaving the scanner without a read calls nothing. A page outside a
// navigator cannot open it.
OuvrirScannerCode ouvrirScannerCodeProduit(SecurityContextService& securite,
                                           FabriqueCameraCodeBarres& cameras, Horloge& horloge);

// The label pages the product pages open, as the application makes them.
using FabriqueEtiquettesCatalogue = std::function<OuvrirEtiquettes(PageServices& services)>;

// One product's statistics page, as the application makes it.
using FabriqueStatistiquesProduit = std::function<QWidget*(PageServices& services, const Produit& produit)>;

// The catalogue's entries: "Codes-barres et scanners" in the settings hub, "Produits" and
// "Étiquettes produits" in the navigation.
void enregistrerEntreesCatalogue(EntreesModules& modules, FabriqueEtiquettesCatalogue etiquettes = {},
                                 FabriqueStatistiquesProduit statistiques = {});

} // namespace zelvan
