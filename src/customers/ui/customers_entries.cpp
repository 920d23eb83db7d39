/*
 * Registers the three customer entries of the navigation, each with its permission, its texts in
 * two languages and a callback that builds the page. Registration creates no page: the callbacks
 * receive the services when they are called. The directory page is also given two callbacks of its
 * own, one building the sections of a customer's sheet and one opening that customer's documents.
 * Both hold the PageServices by reference, so it must outlive the page.
 */
#include "customers/ui/customers_entries.h"

#include "catalogue/services_catalogue.h"
#include "core/services_core.h"
#include "customers/services_clients.h"
#include "customers/ui/clients_page.h"
#include "customers/ui/creances_clients_page.h"
#include "customers/ui/documents_clients_page.h"
#include "sales/services_documents_vente.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/page_services.h"
#include "ui/section_fiche.h"

namespace zelvan {

namespace {
// Shared by the drawer entry, which passes no customer, and by the customer's sheet, which passes
// an id. The page is created without a parent, so the caller has to hand it to an owner.
DocumentsClientsPage* pageDocuments(PageServices& s, std::optional<qint64> clientId) {
    return new DocumentsClientsPage(s.documentsClients, s.documentsVente.actionsDocumentsClients(),
                                    s.clients.clients(), s.catalogue.produits(),
                                    s.securite.contexteSecurite(), s.horloge, clientId);
}
} // namespace

void enregistrerEntreesClients(EntreesModules& modules) {
    modules.ajouterNavigation({
        .position = 230,
        .identifiant = QStringLiteral("drawer-entry-customers"),
        .permissions = {QStringLiteral("clients.voir")},
        .titreFr = QStringLiteral("Clients"),
        .titreEn = QStringLiteral("Customers"),
        .sousTitreFr = QStringLiteral("Fiches, achats et historique des clients"),
        .sousTitreEn = QStringLiteral("Customer records, purchases and history"),
        .glyphe = Glyphes::Glyphe::Personne,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            // The sections are built when the page calls this function, not when it opens, so the
            // rights are tested at that moment.
            auto* page = new ClientsPage(s.clients.clients(), s.securite.contexteSecurite(), [&s] {
                // Without a module registry the sheet simply gets no sections.
                if (!s.modules)
                    return QList<SectionFiche*>{};
                SecurityContextService& securite = s.securite.contexteSecurite();
                // Picks the sections registered under the "customer" name; the function passed
                // last answers for each permission code it is asked about.
                return s.modules->construireSections(
                    QString::fromLatin1(kFicheClient), s,
                    [&securite](const QString& code) { return securite.peut(code); });
            });
            // The navigator is looked up from the widget that made the request. If there is none,
            // nothing happens and no documents page is created.
            page->setOuvrirDocuments([&s](QWidget* depuis, qint64 clientId) {
                if (Navigator* navigateur = Navigator::of(depuis))
                    navigateur->push(pageDocuments(s, clientId));
            });
            return page;
        },
    });
    modules.ajouterNavigation({
        .position = 240,
        .identifiant = QStringLiteral("drawer-entry-customer-documents"),
        .permissions = {QStringLiteral("documents_clients.voir")},
        .titreFr = QStringLiteral("Documents clients"),
        .titreEn = QStringLiteral("Customer documents"),
        .sousTitreFr = QStringLiteral("Factures, pro formas, commandes, livraisons et reçus"),
        .sousTitreEn = QStringLiteral("Invoices, pro formas, orders, deliveries and receipts"),
        .glyphe = Glyphes::Glyphe::Document,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* { return pageDocuments(s, std::nullopt); },
    });
    // Asks for the same permission as the directory entry; the page receives the security service
    // as well, for the rights on its actions.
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
