#include "assistant/ui/assistant_entries.h"

#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesAssistant(EntreesModules& modules, FabriqueOuverturesAssistant ouvertures) {
    modules.ajouterNavigation({
        // Among the tools, before the statistics.
        .position = 800,
        .identifiant = QStringLiteral("drawer-entry-assistant"),
        .titreFr = QStringLiteral("Assistant ZelVan"),
        .titreEn = QStringLiteral("Assistant ZelVan"),
        .sousTitreFr = QStringLiteral("Questions, conseils et alertes sur vos données"),
        .sousTitreEn = QStringLiteral("Questions, advice and alerts on your data"),
        .glyphe = Glyphes::Glyphe::Eclair,
        .ouvrir = [ouvertures](PageServices& s, QWidget*) -> QWidget* {
            return new ZelvanIaPage(s, ouvertures ? ouvertures(s) : ZelvanIaPage::Ouvertures{});
        },
    });
}

} // namespace zelvan
