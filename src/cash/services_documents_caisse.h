#pragma once

#include <memory>

namespace zelvan {

class DocumentShareService;
class IDocumentPrinter;
class RecuCaisseActionsService;
class RecuCaisseEscPosService;
class RecuCaissePdfService;
class ServicesCaisse;
class ServicesImpression;
struct ServicesSocle;

// The documents of the cash receipts as the program holds them: the A4 voucher, the thermal
// ticket, and their actions over the print engine and the machine's printing and share.
class ServicesDocumentsCaisse {
public:
    struct Machine {
        IDocumentPrinter& imprimante;
        DocumentShareService& partage;
    };

    ServicesDocumentsCaisse(ServicesSocle& socle, ServicesImpression& impression, ServicesCaisse& caisse,
                            Machine machine);
    ~ServicesDocumentsCaisse();
    ServicesDocumentsCaisse(const ServicesDocumentsCaisse&) = delete;
    ServicesDocumentsCaisse& operator=(const ServicesDocumentsCaisse&) = delete;

    RecuCaissePdfService& pdfRecus() { return *m_pdf; }
    RecuCaisseEscPosService& ticketsRecus() { return *m_escPos; }
    RecuCaisseActionsService& actionsRecus() { return *m_actions; }

private:
    std::unique_ptr<RecuCaissePdfService> m_pdf;
    std::unique_ptr<RecuCaisseEscPosService> m_escPos;
    std::unique_ptr<RecuCaisseActionsService> m_actions;
};

} // namespace zelvan
