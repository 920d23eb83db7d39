/*
 * Builds the workbook and PDF services from the same base services and the sharing service. The
 * finance subsystem is taken by reference but not used, so the caller must already have one.
 */
#include "finance/services_documents_finance.h"

#include "core/services_socle.h"
#include "finance/tableau_financier_excel_service.h"
#include "finance/tableau_financier_pdf_service.h"

namespace zelvan {

ServicesDocumentsFinance::ServicesDocumentsFinance(ServicesSocle& s, ServicesFinance&,
                                                   DocumentShareService& partage)
    : m_excel(std::make_unique<TableauFinancierExcelService>(s.autorisations, s.contexte, s.database,
                                                             s.horloge, partage, s.audit)),
      m_pdf(std::make_unique<TableauFinancierPdfService>(s.autorisations, s.contexte, s.database, s.horloge,
                                                         partage, s.audit)) {}

// Defined here, where both services are complete types, because unique_ptr needs that to delete
// them.
ServicesDocumentsFinance::~ServicesDocumentsFinance() = default;

} // namespace zelvan
