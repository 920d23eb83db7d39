#include "printing/ui/printing_entries.h"

#include "printing/ui/imprimantes_page.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesImpression(EntreesModules& modules) {
    modules.ajouterReglage({
        .position = 300,
        .identifiant = QStringLiteral("settings-entry-printers"),
        .permissions = {QStringLiteral("impression.configurer")},
        .titreFr = QStringLiteral("Imprimantes thermiques"),
        .titreEn = QStringLiteral("Thermal printers"),
        .sousTitreFr = QStringLiteral("Bluetooth, réseau, USB et page de test"),
        .sousTitreEn = QStringLiteral("Bluetooth, network, USB and test page"),
        .glyphe = Glyphes::Glyphe::Imprimante,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new ImprimantesPage(s.impression, s.securite.contexteSecurite());
        },
    });
}

} // namespace zelvan
