#pragma once

#include "sales/ui/ajouter_vente_page.h"

namespace zelvan {

class EntreesModules;

// The navigation entry of the sale pages: the sales list, whose checkout opens the pages of
// the other subsystems through `ouvertures`, handed by the application; and the settings-hub
// card of the sale documents' format and content.
void enregistrerEntreesVentes(EntreesModules& modules, AjouterVentePage::FabriqueOuvertures ouvertures);

} // namespace zelvan
