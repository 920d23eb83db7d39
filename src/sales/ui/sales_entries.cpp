#include "sales/ui/sales_entries.h"

#include "sales/ui/ventes_page.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesVentes(EntreesModules& modules) {
    modules.ajouterNavigation({
        .position = 90,
        .identifiant = QStringLiteral("drawer-entry-sales"),
        .permissions = {QStringLiteral("ventes.voir")},
        .titreFr = QStringLiteral("Ventes"),
        .titreEn = QStringLiteral("Sales"),
        .sousTitreFr = QStringLiteral("Historique et détail des ventes"),
        .sousTitreEn = QStringLiteral("Sales history and details"),
        .glyphe = Glyphes::Glyphe::Devise,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* { return new VentesPage(s.ventes, s.securite); },
    });
}

} // namespace zelvan
