#include "assistant/ui/assistant_entries.h"

#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesAssistant(EntreesModules& modules, FabriqueOuverturesAssistant ouvertures) {
    modules.ajouterNavigation({
        // Among the tools, after the statistics and before the backups and the settings. Every
        // user has it: the assistant itself answers only what the user's rights allow.
        .position = 820,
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
