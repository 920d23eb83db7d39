#pragma once

namespace zelvan {

class CreanceClientService;
class DocumentClientService;
class EntreesModules;
class Horloge;
class ServicesAchats;
class ServicesAssistant;
class ServicesCaisse;
class ServicesCatalogue;
class ServicesClients;
class ServicesCore;
class ServicesDashboard;
class ServicesDocumentsAchat;
class ServicesDocumentsCaisse;
class ServicesDocumentsFournisseurs;
class ServicesDocumentsFinance;
class ServicesDocumentsInventaire;
class ServicesDocumentsRapports;
class ServicesDocumentsVente;
class ServicesEtiquettes;
class ServicesFinance;
class ServicesFournisseurs;
class ServicesImpression;
class ServicesInventaire;
class ServicesLan;
class ServicesMaintenance;
class ServicesPaiements;
class ServicesRapports;
class ServicesSecurite;
class ServicesStock;
class ServicesSyncEngine;
class ServicesVentes;

// The subsystems' services as the pages see them: one owner per subsystem, handed by the
// composition root to the pages that open others (the flow, the dashboard, the settings
// hub), which pass each page the services it uses (`s.stock.lots()`). Pages never build a
// service; none of these is reached any other way.
struct PageServices {
    // Settings, enterprises, establishments and the active enterprise context.
    ServicesCore& core;
    // The sign-in, its session and security context, the audit journal, accounts and roles.
    ServicesSecurite& securite;
    ServicesMaintenance& maintenance;
    // Movements, adjustments, lots and losses.
    ServicesStock& stock;
    ServicesAchats& achats;
    // Purchase orders and goods receipts.
    ServicesDocumentsAchat& documentsAchat;
    // Products, their codes, the scanning and, for the pages, the cameras, the product
    // pictures' folder and the picture picker.
    ServicesCatalogue& catalogue;
    ServicesCaisse& caisse;
    // A cash receipt's PDF, share, system printing and thermal ticket.
    ServicesDocumentsCaisse& documentsCaisse;
    // The customer directory and the receivables.
    ServicesClients& clients;
    // The receivables of the customers (the same service as `clients.creances()`).
    CreanceClientService& creances;
    ServicesVentes& ventes;
    ServicesFinance& finance;
    ServicesFournisseurs& fournisseurs;
    ServicesAssistant& assistant;
    // The reads of the home page's figures.
    ServicesDashboard& dashboard;
    // The one clock of every page that reads "now".
    Horloge& horloge;
    // The printers, the print engine and the sales documents' streams.
    ServicesImpression& impression;
    // A recorded sale's documents: PDF, print, share, save and direct thermal print.
    ServicesDocumentsVente& documentsVente;
    // Product labels: their outputs and the lines proposed from what comes in.
    ServicesEtiquettes& etiquettes;
    // The electronic payments and their refunds.
    ServicesPaiements& paiements;
    // The settings-hub and navigation entries the subsystems registered; null: none.
    const EntreesModules* modules = nullptr;
    // The customer documents (the same service as `clients.documents()`).
    DocumentClientService& documentsClients;
    // A settlement voucher's receipt: PDF, print, share and thermal ticket.
    ServicesDocumentsFournisseurs& documentsFournisseurs;
    // The financial dashboard's workbook and PDF; null: the dashboard is not offered.
    ServicesDocumentsFinance* documentsFinance = nullptr;
    // The statistics of a range and of one product, and the periodic report.
    ServicesRapports& rapports;
    // The physical inventories and their closing.
    ServicesInventaire& inventaire;
    // An inventory's closing report: PDF, print and share.
    ServicesDocumentsInventaire& documentsInventaire;
    // The periodic report's PDF and workbook.
    ServicesDocumentsRapports& documentsRapports;
    // Synchronisation and the local-network transport; null in a root built without them.
    ServicesSyncEngine* syncEngine = nullptr;
    ServicesLan* lan = nullptr;
};

} // namespace zelvan
