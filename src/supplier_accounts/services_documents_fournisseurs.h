#pragma once

#include <memory>

namespace zelvan {

class DocumentShareService;
class IDocumentPrinter;
class ReglementFournisseurActionsService;
class ReglementFournisseurEscPosService;
class ReglementFournisseurPdfService;
class ReleveFournisseurActionsService;
class ReleveFournisseurEscPosService;
class ReleveFournisseurPdfService;
class ServicesFournisseurs;
class ServicesImpression;
struct ServicesSocle;

// The documents of the supplier accounts as the program holds them: the settlement receipt's
// A4 page, its thermal ticket, and their actions over the print engine and the machine's
// printing and share; the same for a supplier's account statement.
class ServicesDocumentsFournisseurs {
public:
    struct Machine {
        IDocumentPrinter& imprimante;
        DocumentShareService& partage;
    };

    ServicesDocumentsFournisseurs(ServicesSocle& socle, ServicesImpression& impression,
                                  ServicesFournisseurs& fournisseurs, Machine machine);
    ~ServicesDocumentsFournisseurs();
    ServicesDocumentsFournisseurs(const ServicesDocumentsFournisseurs&) = delete;
    ServicesDocumentsFournisseurs& operator=(const ServicesDocumentsFournisseurs&) = delete;

    ReglementFournisseurPdfService& pdfReglements() { return *m_pdf; }
    ReglementFournisseurEscPosService& ticketsReglements() { return *m_escPos; }
    ReglementFournisseurActionsService& actionsReglements() { return *m_actions; }
    ReleveFournisseurActionsService& actionsReleves() { return *m_actionsReleves; }

private:
    std::unique_ptr<ReglementFournisseurPdfService> m_pdf;
    std::unique_ptr<ReglementFournisseurEscPosService> m_escPos;
    std::unique_ptr<ReglementFournisseurActionsService> m_actions;
    std::unique_ptr<ReleveFournisseurPdfService> m_pdfReleves;
    std::unique_ptr<ReleveFournisseurEscPosService> m_escPosReleves;
    std::unique_ptr<ReleveFournisseurActionsService> m_actionsReleves;
};

} // namespace zelvan
