#pragma once

#include <memory>

namespace zelvan {

class DocumentShareService;
class ServicesFinance;
class TableauFinancierExcelService;
class TableauFinancierPdfService;
struct ServicesSocle;

// The financial dashboard's two documents, the workbook and the PDF, over the rights, the
// enterprise context, the clock and the audit journal of the base and the machine's
// share-and-save. Built after the finance subsystem, whose figures they print.
class ServicesDocumentsFinance {
public:
    ServicesDocumentsFinance(ServicesSocle& socle, ServicesFinance& finance, DocumentShareService& partage);
    ~ServicesDocumentsFinance();
    ServicesDocumentsFinance(const ServicesDocumentsFinance&) = delete;
    ServicesDocumentsFinance& operator=(const ServicesDocumentsFinance&) = delete;

    TableauFinancierExcelService& excel() { return *m_excel; }
    TableauFinancierPdfService& pdf() { return *m_pdf; }

private:
    std::unique_ptr<TableauFinancierExcelService> m_excel;
    std::unique_ptr<TableauFinancierPdfService> m_pdf;
};

} // namespace zelvan
