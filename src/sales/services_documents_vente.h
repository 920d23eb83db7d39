#pragma once

#include <memory>

namespace zelvan {

class DocumentClientActionsService;
class DocumentClientEscPosService;
class DocumentClientPdfService;
class DocumentShareService;
class DocumentVenteActionsService;
class DocumentVenteEscPosService;
class DocumentVenteService;
class DocumentVenteTicketDataService;
class ExportPaiementsElectroniques;
class IDocumentPrinter;
class ServicesClients;
class ServicesCore;
class ServicesImpression;
class ServicesVentes;
struct ServicesSocle;

// The documents of a recorded sale as the program holds them: their data, the PDF, the
// ticket, and the actions (preview, print, share, save, direct thermal print) over the print
// engine and the machine's printing and share-and-save.
class ServicesDocumentsVente {
public:
    struct Machine {
        IDocumentPrinter& imprimante;
        DocumentShareService& partage;
    };

    ServicesDocumentsVente(ServicesSocle& socle, ServicesCore& core, ServicesImpression& impression,
                           ServicesVentes& ventes, ServicesClients& clients, Machine machine);
    ~ServicesDocumentsVente();
    ServicesDocumentsVente(const ServicesDocumentsVente&) = delete;
    ServicesDocumentsVente& operator=(const ServicesDocumentsVente&) = delete;

    DocumentVenteTicketDataService& donnees() { return *m_donnees; }
    DocumentVenteService& pdf() { return *m_pdf; }
    DocumentVenteEscPosService& ticket() { return *m_ticket; }
    DocumentVenteActionsService& actions() { return *m_actions; }
    // The payment history's PDF report and spreadsheet, handed over the same share-and-save.
    ExportPaiementsElectroniques& exportPaiements() { return *m_exportPaiements; }
    // A customer document's A4 PDF and ticket, and the actions of its page over the same
    // print engine and share-and-save.
    DocumentClientPdfService& pdfDocumentsClients() { return *m_pdfClients; }
    DocumentClientEscPosService& ticketsDocumentsClients() { return *m_escPosClients; }
    DocumentClientActionsService& actionsDocumentsClients() { return *m_actionsClients; }

private:
    std::unique_ptr<DocumentVenteTicketDataService> m_donnees;
    std::unique_ptr<DocumentVenteService> m_pdf;
    std::unique_ptr<DocumentVenteEscPosService> m_ticket;
    std::unique_ptr<DocumentVenteActionsService> m_actions;
    std::unique_ptr<ExportPaiementsElectroniques> m_exportPaiements;
    std::unique_ptr<DocumentClientPdfService> m_pdfClients;
    std::unique_ptr<DocumentClientEscPosService> m_escPosClients;
    std::unique_ptr<DocumentClientActionsService> m_actionsClients;
};

} // namespace zelvan
