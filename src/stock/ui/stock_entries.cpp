/*
 * Registers two navigation entries, each with its permission, its texts in both languages, its
 * icon and a function that builds its page. No page is created at registration: each function
 * makes one when it is called, from the services it receives.
 */
#include "stock/ui/stock_entries.h"

#include "catalogue/services_catalogue.h"
#include "security/services_securite.h"
#include "stock/services_stock.h"
#include "stock/ui/lots_page.h"
#include "stock/ui/mouvements_stock_page.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesStock(EntreesModules& modules) {
    modules.ajouterNavigation({
        .position = 150,
        .identifiant = QStringLiteral("nav-lots"),
        .permissions = {QStringLiteral("lots.voir")},
        .titreFr = QStringLiteral("Lots et péremptions"),
        .titreEn = QStringLiteral("Batches and expiry dates"),
        .glyphe = Glyphes::Glyphe::Couches,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            // The lambda captures nothing and takes its services from the argument. The page comes
            // from new, with no parent passed, and goes to the caller as a plain pointer.
            return new LotsPage(s.stock.lots(), s.stock.pertes(), s.catalogue.produits(),
                                s.securite.contexteSecurite(), s.horloge);
        },
    });
    // This entry has a subtitle, a member the previous one leaves at its default.
    modules.ajouterNavigation({
        .position = 160,
        .identifiant = QStringLiteral("nav-stock-movements"),
        .permissions = {QStringLiteral("mouvements.voir")},
        .titreFr = QStringLiteral("Mouvements de stock"),
        .titreEn = QStringLiteral("Stock movements"),
        .sousTitreFr = QStringLiteral("Entrées, sorties et ajustements du stock"),
        .sousTitreEn = QStringLiteral("Stock entries, exits and adjustments"),
        .glyphe = Glyphes::Glyphe::Historique,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new MouvementsStockPage(s.stock.mouvements(), s.securite.contexteSecurite(), s.horloge);
        },
    });
}

} // namespace zelvan
