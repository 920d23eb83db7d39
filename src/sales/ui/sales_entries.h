#pragma once

#include "sales/ui/ajouter_vente_page.h"
#include "sales/ui/section_ventes_client.h"

#include <functional>

namespace zelvan {

class EntreesModules;
struct PageServices;

// How a customer's sheet opens a sale's detail, made by the application.
using FabriqueOuvertureVenteClient = std::function<SectionVentesClient::OuvrirVente(PageServices& services)>;

// The navigation entry of the sale pages: the sales list, whose checkout opens the pages of
// the other subsystems through `ouvertures`, handed by the application; the settings-hub
// card of the sale documents' format and content; and the customer's sales on the
// customer's sheet, each opening its detail through `ouvertureVente`.
void enregistrerEntreesVentes(EntreesModules& modules, AjouterVentePage::FabriqueOuvertures ouvertures,
                              FabriqueOuvertureVenteClient ouvertureVente = {});

} // namespace zelvan
