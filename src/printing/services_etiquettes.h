#pragma once

#include <memory>

namespace zelvan {

class DocumentShareService;
class EtiquetteProduitActionsService;
class EtiquetteProduitEscPosService;
class EtiquetteProduitPdfService;
class IDocumentPrinter;
class ServicesCore;
class ServicesImpression;
struct ServicesSocle;

// Product labels as the program holds them: the PDF, the ESC/POS run and the actions over
// the print engine and the machine's printing and share-and-save.
class ServicesEtiquettes {
public:
    struct Machine {
        IDocumentPrinter& imprimante;
        DocumentShareService& partage;
    };

    ServicesEtiquettes(ServicesSocle& socle, ServicesCore& core, ServicesImpression& impression,
                       Machine machine);
    ~ServicesEtiquettes();
    ServicesEtiquettes(const ServicesEtiquettes&) = delete;
    ServicesEtiquettes& operator=(const ServicesEtiquettes&) = delete;

    EtiquetteProduitPdfService& pdf() { return *m_pdf; }
    EtiquetteProduitEscPosService& escPos() { return *m_escPos; }
    EtiquetteProduitActionsService& actions() { return *m_actions; }

private:
    std::unique_ptr<EtiquetteProduitPdfService> m_pdf;
    std::unique_ptr<EtiquetteProduitEscPosService> m_escPos;
    std::unique_ptr<EtiquetteProduitActionsService> m_actions;
};

} // namespace zelvan
