/*
 * Fills the registry of settings and navigation entries from which pages are later opened. One
 * function hands the same EntreesModules to the registration of each subsystem in turn, then adds
 * the synchronisation and local network settings itself. main calls it before it creates
 * ApplicationServices, so no page services exist yet: the openers passed along are functions that
 * take a PageServices and do their work when called. An opener that leads from one subsystem to
 * another's page is given as an argument, so the registering subsystem does not have to build that
 * page itself.
 */
#include "app/entrees_modules_application.h"

#include "app/ouvertures_pages.h"
#include "app/ouvertures_reseau_local.h"
#include "assistant/ui/assistant_entries.h"
#include "cash/ui/cash_entries.h"
#include "catalogue/ui/catalogue_entries.h"
#include "core/ui/core_entries.h"
#include "customers/ui/customers_entries.h"
#include "dashboard/ui/dashboard_entries.h"
#include "finance/ui/finance_entries.h"
#include "inventory/ui/inventory_entries.h"
#include "maintenance/ui/maintenance_entries.h"
#include "payments/ui/payments_entries.h"
#include "printing/ui/printing_entries.h"
#include "purchase_documents/ui/purchase_documents_entries.h"
#include "purchasing/ui/purchasing_entries.h"
#include "reports/ui/reports_entries.h"
#include "sales/ui/sales_entries.h"
#include "security/ui/security_entries.h"
#include "stock/ui/stock_entries.h"
#include "supplier_accounts/ui/supplier_accounts_entries.h"
#include "ui/module_entries.h"

namespace zelvan {

// The registry belongs to main, which also puts its address in the options of ApplicationServices;
// it has to outlive the services that read it.
void enregistrerEntreesModules(EntreesModules& modules) {
    enregistrerEntreesDashboard(modules);
    enregistrerEntreesCore(modules);
    enregistrerEntreesSecurite(modules);
    // The two openers are passed by name, not called: calling them here would need a PageServices,
    // which main has not created yet.
    enregistrerEntreesVentes(modules, ouverturesCaissePro, ouvertureVenteClient);
    enregistrerEntreesCaisse(modules);
    enregistrerEntreesClients(modules);
    // The lambda picks the ouvertureEtiquettes that takes a PageServices; the same name also
    // accepts the label pages' own services.
    enregistrerEntreesCatalogue(
        modules, [](PageServices& s) { return ouvertureEtiquettes(s); },
        [](PageServices& s, const Produit& p) { return ouvertureStatistiquesProduit(s, p); });
    enregistrerEntreesStock(modules);
    enregistrerEntreesAchats(modules, ouverturesAchats);
    enregistrerEntreesDocumentsAchat(
        modules, [](PageServices& s) { return ouvertureEtiquettes(s); },
        [](PageServices& s) { return ouvertureReglementDette(s); });
    enregistrerEntreesFournisseurs(modules, ouverturesReleves);
    enregistrerEntreesImpression(modules);
    enregistrerEntreesFinance(modules, ouverturesTableauFinancier);
    enregistrerEntreesMaintenance(modules);
    // The return type is spelled out because ouvertureDocumentVente is declared with the sale
    // detail page's opener type, and the payment history expects its own.
    enregistrerEntreesPaiements(
        modules, [](PageServices& s) -> HistoriquePaiementsElectroniquesPage::OuvertureDocument {
            return ouvertureDocumentVente(s);
        });
    enregistrerEntreesRapports(modules, [](PageServices& s) { return ouvertureRapports(s); });
    enregistrerEntreesInventaire(modules, ouverturesScanInventaire);
    enregistrerEntreesAssistant(modules, ouverturesAssistant);
    // This entry sets no permission codes, unlike the two that follow. Its opener can answer null:
    // pageSynchronisation does so when there is no synchronisation engine or service.
    modules.ajouterReglage({
        .position = 260,
        .identifiant = QStringLiteral("settings-entry-synchronisation"),
        .titreFr = QStringLiteral("Synchronisation"),
        .titreEn = QStringLiteral("Synchronization"),
        .sousTitreFr = QStringLiteral("Mode local, hybride ou en ligne"),
        .sousTitreEn = QStringLiteral("Local, hybrid or online mode"),
        .glyphe = Glyphes::Glyphe::Actualiser,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* { return pageSynchronisation(s); },
    });
    // The local network: the principal device's pairing page, and the join page of a device
    // that joins one.
    modules.ajouterReglage({
        .position = 262,
        .identifiant = QStringLiteral("settings-entry-lan-server"),
        .permissions = {QStringLiteral("parametres.modifier")},
        .titreFr = QStringLiteral("Configurer le serveur LAN"),
        .titreEn = QStringLiteral("Configure LAN server"),
        .sousTitreFr = QStringLiteral("Ajouter et gérer les appareils du réseau local"),
        .sousTitreEn = QStringLiteral("Add and manage the local network's devices"),
        .glyphe = Glyphes::Glyphe::Parametres,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* { return pageServeurLan(s); },
    });
    // Both local network entries ask for the same permission code, so pairing is offered alike on
    // either side.
    modules.ajouterReglage({
        .position = 264,
        .identifiant = QStringLiteral("settings-entry-lan-join"),
        .permissions = {QStringLiteral("parametres.modifier")},
        .titreFr = QStringLiteral("Rejoindre un serveur ZelVan"),
        .titreEn = QStringLiteral("Join a ZelVan server"),
        .sousTitreFr = QStringLiteral("Associer ce poste au poste principal"),
        .sousTitreEn = QStringLiteral("Pair this device with the main device"),
        .glyphe = Glyphes::Glyphe::Connexion,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* { return pageRejoindreServeur(s); },
    });
}

} // namespace zelvan
