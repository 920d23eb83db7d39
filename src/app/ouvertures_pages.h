#pragma once

#include "assistant/ui/zelvan_ia_page.h"
#include "catalogue/ouverture_etiquettes.h"
#include "dashboard/ui/dashboard_page.h"
#include "finance/ui/tableau_financier_page.h"
#include "inventory/ui/services_pages_inventaire.h"
#include "purchase_documents/ui/detail_bon_achat_fournisseur_page.h"
#include "purchasing/ui/purchasing_entries.h"
#include "sales/ui/ajouter_vente_page.h"
#include "sales/ui/detail_vente_page.h"
#include "sales/ui/section_ventes_client.h"
#include "supplier_accounts/ui/supplier_accounts_entries.h"

namespace zelvan {

struct PageServices;
class SynchronisationUxProjectionLive;
struct Produit;

// Where a page of one subsystem opens a page of another. They are made here, in the
// application, so that no subsystem's pages include another's: each page receives the
// callbacks and knows nothing of the page behind them.

// The label pages as every other page is handed them, with the camera for a missing code.
OuvrirEtiquettes ouvertureEtiquettes(PageServices& services);

// One product's statistics, which the products list opens on a tap.
QWidget* ouvertureStatistiquesProduit(PageServices& services, const Produit& produit);

// The reports page, whose first card opens the expiry alerts.
QWidget* ouvertureRapports(PageServices& services);

// The home page once signed in (what the sign-in gate shows), with the pages its cards open.
QWidget* creerAccueil(PageServices& services);
DashboardPage::Ouvertures ouverturesAccueil(PageServices& services);

// What the checkout opens of the catalogue (the camera scanner, the product form with a
// scanned code), of the customers (the new-customer entry) and of the register.
AjouterVentePage::Ouvertures ouverturesCaissePro(PageServices& services);

// What the new purchase and the quick receipt open of the catalogue: the camera scanner,
// the product creation of a purchase with a scanned code, the product form.
OuverturesAchats ouverturesAchats(PageServices& services);

// The sales-document sheet a sale's detail opens, with the preview page and the printers
// page it may show.
DetailVentePage::OuvertureDocument ouvertureDocumentVente(PageServices& services);

// What the financial dashboard's cards open: the register and the customer receivables.
TableauFinancierPage::Ouvertures ouverturesTableauFinancier(PageServices& services);
// The sale detail a customer's history opens, with its document sheet.
SectionVentesClient::OuvrirVente ouvertureVenteClient(PageServices& services);

// The settlement entry a purchase bill's "Régler" opens for the bill's debt; the bill is read
// again when it closes with a saved draft.
DetailBonAchatFournisseurPage::OuvertureReglement ouvertureReglementDette(PageServices& services);

// What the statement pages reach: the supplier search and the purchase bill a line opens
// (with its "Régler"), the bill's detail read again and the statement too when it closes.
OuverturesReleves ouverturesReleves(PageServices& services);
// A supplier's account statement, which the supplier's sheet opens.
DetailFournisseurPage::OuvrirReleve ouvertureReleveFournisseur(PageServices& services);
// The pages the assistant opens from an answer or an alert: the lists of its targets and the
// supplier order prefilled with a restocking proposal.
ZelvanIaPage::Ouvertures ouverturesAssistant(PageServices& services);

// The synchronisation page of the active context (the settings hub's "Synchronisation"); none
// in a root built without the engine.
QWidget* pageSynchronisation(PageServices& services);
// The live status the dashboard's chip and the synchronisation page follow; none without the
// engine.
SynchronisationUxProjectionLive* projectionSynchronisation(PageServices& services);
// The join page the synchronisation page's local-network card opens on a device that is not
// the principal one.
std::function<QWidget*()> ouvertureRejoindreServeurLan(PageServices& services);

// The pages counting by scan opens: the camera (one code or continuous) and the product form.
OuverturesScanInventaire ouverturesScanInventaire(PageServices& services);

} // namespace zelvan
