#pragma once

#include <memory>

namespace zelvan {

class DocumentShareService;
class IDocumentPrinter;
class InventaireClotureActionsService;
class InventaireCloturePdfService;
struct ServicesSocle;

// The documents of the inventories as the program holds them: the closing report and its
// actions over the machine's printing and share.
class ServicesDocumentsInventaire {
public:
    struct Machine {
        IDocumentPrinter& imprimante;
        DocumentShareService& partage;
    };

    ServicesDocumentsInventaire(ServicesSocle& socle, Machine machine);
    ~ServicesDocumentsInventaire();
    ServicesDocumentsInventaire(const ServicesDocumentsInventaire&) = delete;
    ServicesDocumentsInventaire& operator=(const ServicesDocumentsInventaire&) = delete;

    InventaireCloturePdfService& pdfClotures() { return *m_pdf; }
    InventaireClotureActionsService& actionsClotures() { return *m_actions; }

private:
    std::unique_ptr<InventaireCloturePdfService> m_pdf;
    std::unique_ptr<InventaireClotureActionsService> m_actions;
};

} // namespace zelvan
