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

ServicesPagesInventaire servicesPagesInventaire(PageServices& s) {
    return {s.inventaire.inventaires(), s.inventaire.clotures(), s.documentsInventaire.actionsClotures(),
            s.catalogue.produits(), s.securite.contexteSecurite()};
}

void enregistrerEntreesInventaire(EntreesModules& modules) {
    modules.ajouterNavigation({
        .position = 170,
        .identifiant = QStringLiteral("nav-inventories"),
        .permissions = {InventaireService::permissionVoir()},
        .titreFr = QStringLiteral("Inventaire physique"),
        .titreEn = QStringLiteral("Physical inventory"),
        .glyphe = Glyphes::Glyphe::ListeCochee,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new InventairesPage(servicesPagesInventaire(s));
        },
    });
}

} // namespace zelvan
