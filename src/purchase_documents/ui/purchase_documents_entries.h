#pragma once

#include "catalogue/ouverture_etiquettes.h"

#include <functional>

namespace zelvan {

class EntreesModules;
struct PageServices;

// The label pages a validated receipt opens, as the application makes them.
using FabriqueEtiquettesDocumentsAchat = std::function<OuvrirEtiquettes(PageServices& services)>;

// The drawer's entries of the purchase orders and the goods receipts.
void enregistrerEntreesDocumentsAchat(EntreesModules& modules,
                                      FabriqueEtiquettesDocumentsAchat etiquettes = {});

} // namespace zelvan
