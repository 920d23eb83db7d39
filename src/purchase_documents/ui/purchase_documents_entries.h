#pragma once

#include "catalogue/ouverture_etiquettes.h"

#include <functional>

class QWidget;

namespace zelvan {

class EntreesModules;
struct DetteFournisseur;
struct PageServices;

// The label pages a validated receipt opens, as the application makes them.
using FabriqueEtiquettesDocumentsAchat = std::function<OuvrirEtiquettes(PageServices& services)>;
// The settlement entry a bill's "Régler" opens, as the application makes it.
using FabriqueReglementDocumentsAchat =
    std::function<std::function<void(QWidget*, const DetteFournisseur&)>(PageServices& services)>;

// The purchase-document pages' services, taken from the application's, with the openers
// the application makes.
struct ServicesPagesDocumentsAchat;
ServicesPagesDocumentsAchat servicesPagesDocumentsAchat(PageServices& services,
                                                        const FabriqueEtiquettesDocumentsAchat& etiquettes,
                                                        const FabriqueReglementDocumentsAchat& reglement);

// The drawer's entries of the purchase orders and the goods receipts.
void enregistrerEntreesDocumentsAchat(EntreesModules& modules,
                                      FabriqueEtiquettesDocumentsAchat etiquettes = {},
                                      FabriqueReglementDocumentsAchat reglement = {});

} // namespace zelvan
