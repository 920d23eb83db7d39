#pragma once

#include <memory>

namespace zelvan {

class DocumentShareService;
class RapportExcelService;
class RapportPdfService;
struct ServicesSocle;

// The periodic report's two documents, the PDF and the workbook, over the rights and the
// audit journal of the base and the machine's share-and-save.
class ServicesDocumentsRapports {
public:
    ServicesDocumentsRapports(ServicesSocle& socle, DocumentShareService& partage);
    ~ServicesDocumentsRapports();
    ServicesDocumentsRapports(const ServicesDocumentsRapports&) = delete;
    ServicesDocumentsRapports& operator=(const ServicesDocumentsRapports&) = delete;

    RapportPdfService& pdf() { return *m_pdf; }
    RapportExcelService& excel() { return *m_excel; }

private:
    std::unique_ptr<RapportPdfService> m_pdf;
    std::unique_ptr<RapportExcelService> m_excel;
};

} // namespace zelvan
