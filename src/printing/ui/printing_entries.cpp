/*
 * Adds two cards to the settings hub, one for the printers and one for the sale ticket. Each entry
 * carries its texts in both languages and a function that builds the page from the shared services
 * when it is opened, so registering creates no page.
 */
#include "printing/ui/printing_entries.h"

#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "printing/ui/imprimantes_page.h"
#include "printing/ui/ticket_settings_page.h"
#include "security/security_context_service.h"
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
            // The widget argument is ignored and the page is created without a parent, so the
            // caller has to take ownership of it.
            return new ImprimantesPage(s.impression, s.securite.contexteSecurite());
        },
    });
    // This entry names no permission, unlike the printers. The page itself asks for
    // "parametres.modifier", and only when saving, so the settings can be read without it.
    modules.ajouterReglage({
        .position = 320,
        .identifiant = QStringLiteral("settings-entry-receipt"),
        .titreFr = QStringLiteral("Ticket de vente"),
        .titreEn = QStringLiteral("Sales receipt"),
        .sousTitreFr = QStringLiteral("Contenu et informations visibles sur le ticket"),
        .sousTitreEn = QStringLiteral("Content and information shown on receipts"),
        .glyphe = Glyphes::Glyphe::Recu,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new TicketSettingsPage(s.core.reglages(), s.securite.contexteSecurite());
        },
    });
}

} // namespace zelvan
