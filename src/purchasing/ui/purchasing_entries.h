#pragma once

#include "purchasing/ui/ajouter_achat_page.h"
#include "purchasing/ui/detail_fournisseur_page.h"
#include "purchasing/ui/reception_rapide_page.h"

#include <functional>

namespace zelvan {

class EntreesModules;
struct PageServices;

// What the new purchase and the quick receipt open of the other subsystems (the camera,
// the product forms), as the application makes them.
struct OuverturesAchats {
    AjouterAchatPage::Ouvertures nouvelAchat;
    ReceptionRapidePage::Ouvertures receptionRapide;
    // The label pages of the purchase detail, opened from the history or a supplier's sheet.
    OuvrirEtiquettes etiquettes;
    // A supplier's account statement, which the supplier's sheet opens.
    DetailFournisseurPage::OuvrirReleve releve;
};
using FabriqueOuverturesAchats = std::function<OuverturesAchats(PageServices& services)>;

// The navigation entries of the purchase pages: the purchase history, with its new purchase
// and quick receipt, and the suppliers.
void enregistrerEntreesAchats(EntreesModules& modules, FabriqueOuverturesAchats ouvertures = {});

} // namespace zelvan
