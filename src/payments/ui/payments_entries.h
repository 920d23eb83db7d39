#pragma once

#include "payments/ui/historique_paiements_electroniques_page.h"

namespace zelvan {

class EntreesModules;
struct PageServices;

// The sale documents' sheet the payment history's reprint opens, made by the application.
using FabriqueOuvertureDocumentPaiements =
    std::function<HistoriquePaiementsElectroniquesPage::OuvertureDocument(PageServices&)>;

// The electronic payments' entry: "Paiements électroniques" in the settings hub, whose page
// opens the payment history.
void enregistrerEntreesPaiements(EntreesModules& modules, FabriqueOuvertureDocumentPaiements documents = {});

} // namespace zelvan
