#include "reports/ui/reports_entries.h"

#include "reports/services_rapports.h"
#include "reports/ui/statistiques_page.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesRapports(EntreesModules& modules) {
    modules.ajouterNavigation({
        // Among the tools, after their divider and before the settings.
        .position = 810,
        .identifiant = QStringLiteral("nav-statistics"),
        .permissions = {QStringLiteral("finances.statistiques")},
        .titreFr = QStringLiteral("Statistiques"),
        .titreEn = QStringLiteral("Statistics"),
        .glyphe = Glyphes::Glyphe::Graphique,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new StatistiquesPage(s.rapports.statistiques(), s.securite.contexteSecurite(), s.horloge);
        },
    });
}

} // namespace zelvan
