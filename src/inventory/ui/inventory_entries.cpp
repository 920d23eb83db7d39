/*
 * Ties the physical inventory list to the application: one function gathers the services its pages
 * use, the other registers a drawer entry whose callback builds the list page from them.
 */
#include "inventory/ui/inventory_entries.h"

#include "catalogue/services_catalogue.h"
#include "inventory/inventaire_service.h"
#include "inventory/services_documents_inventaire.h"
#include "inventory/services_inventaire.h"
#include "inventory/ui/inventaires_page.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

ServicesPagesInventaire servicesPagesInventaire(PageServices& s, OuverturesScanInventaire ouvertures) {
    // Shared and const, so copies of the returned services all point to the same bundle. It holds
    // references, so the services behind them must outlive it.
    auto scan = std::make_shared<const ScanPagesInventaire>(
        ScanPagesInventaire{s.catalogue.codesProduits(), s.catalogue.feedbackScan(),
                            s.catalogue.parametresScanner(), s.horloge, std::move(ouvertures)});
    return {
        s.inventaire.inventaires(), s.inventaire.clotures(),       s.documentsInventaire.actionsClotures(),
        s.catalogue.produits(),     s.securite.contexteSecurite(), std::move(scan)};
}

void enregistrerEntreesInventaire(EntreesModules& modules,
                                  std::function<OuverturesScanInventaire(PageServices&)> ouvertures) {
    modules.ajouterNavigation({
        .position = 170,
        .identifiant = QStringLiteral("nav-inventories"),
        .permissions = {InventaireService::permissionVoir()},
        .titreFr = QStringLiteral("Inventaire physique"),
        .titreEn = QStringLiteral("Physical inventory"),
        .glyphe = Glyphes::Glyphe::ListeCochee,
        .ouvrir = [ouvertures](PageServices& s, QWidget*) -> QWidget* {
            // Calling an empty std::function would throw, so without `ouvertures` the page gets a
            // set of openers that are themselves empty.
            return new InventairesPage(
                servicesPagesInventaire(s, ouvertures ? ouvertures(s) : OuverturesScanInventaire{}));
        },
    });
}

} // namespace zelvan
