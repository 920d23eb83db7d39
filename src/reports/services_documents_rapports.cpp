/*
 * Builds both document services over the same rights, audit and share references, which must
 * outlive this object.
 */
#include "reports/services_documents_rapports.h"

#include "core/services_socle.h"
#include "reports/rapport_excel_service.h"
#include "reports/rapport_pdf_service.h"

namespace zelvan {

ServicesDocumentsRapports::ServicesDocumentsRapports(ServicesSocle& s, DocumentShareService& partage)
    : m_pdf(std::make_unique<RapportPdfService>(s.autorisations, partage, s.audit)),
      m_excel(std::make_unique<RapportExcelService>(s.autorisations, partage, s.audit)) {}

// Defined where both services are complete types, as unique_ptr needs to delete them.
ServicesDocumentsRapports::~ServicesDocumentsRapports() = default;

} // namespace zelvan
