#include "customers/ui/customers_entries.h"

#include "core/services_core.h"
#include "customers/services_clients.h"
#include "customers/ui/clients_page.h"
#include "customers/ui/creances_clients_page.h"
#include "sales/services_ventes.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesClients(EntreesModules& modules, FabriqueOuvertureVente ouvertureVente) {
    modules.ajouterNavigation({
        .position = 230,
        .identifiant = QStringLiteral("drawer-entry-customers"),
        .permissions = {QStringLiteral("clients.voir")},
        .titreFr = QStringLiteral("Clients"),
        .titreEn = QStringLiteral("Customers"),
        .sousTitreFr = QStringLiteral("Fiches, achats et historique des clients"),
        .sousTitreEn = QStringLiteral("Customer records, purchases and history"),
        .glyphe = Glyphes::Glyphe::Personne,
        .ouvrir = [ouvertureVente](PageServices& s, QWidget*) -> QWidget* {
            return new ClientsPage(s.clients.clients(), s.ventes.ventes(), s.securite.contexteSecurite(),
                                   ouvertureVente ? ouvertureVente(s) : DetailClientPage::OuvrirVente{});
        },
    });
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
