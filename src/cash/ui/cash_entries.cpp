#include "cash/ui/cash_entries.h"

#include "cash/services_caisse.h"
#include "cash/ui/caisse_page.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesCaisse(EntreesModules& modules) {
    // A cashier sells with "ventes.creer" and must be able to open the register a cash sale
    // needs; an accountant follows it with "finances.statistiques".
    modules.ajouterNavigation({
        .position = 210,
        .identifiant = QStringLiteral("drawer-entry-register"),
        .unePermissionParmi = {QStringLiteral("ventes.creer"), QStringLiteral("finances.statistiques")},
        .titreFr = QStringLiteral("Caisse"),
        .titreEn = QStringLiteral("Cash register"),
        .sousTitreFr = QStringLiteral("Ouverture, mouvements et clôture"),
        .sousTitreEn = QStringLiteral("Opening, movements and closing"),
        .glyphe = Glyphes::Glyphe::Devise,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new CaissePage(s.caisse.caisse(), s.securite.contexteSecurite());
        },
    });
}

} // namespace zelvan
