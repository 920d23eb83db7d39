#include "customers/ui/customers_entries.h"

#include "core/services_core.h"
#include "customers/services_clients.h"
#include "customers/ui/creances_clients_page.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesClients(EntreesModules& modules) {
    modules.ajouterNavigation({
        .position = 250,
        .identifiant = QStringLiteral("drawer-entry-receivables"),
        .permissions = {QStringLiteral("clients.voir")},
        .titreFr = QStringLiteral("Créances clients"),
        .titreEn = QStringLiteral("Customer receivables"),
        .sousTitreFr = QStringLiteral("Ventes à crédit, paiements et échéances"),
        .sousTitreEn = QStringLiteral("Credit sales, payments and due dates"),
        .glyphe = Glyphes::Glyphe::Document,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new CreancesClientsPage(s.creances, s.clients.clients(), s.core.contexte(),
                                           s.securite.contexteSecurite());
        },
    });
}

} // namespace zelvan
