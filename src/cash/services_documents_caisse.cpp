/*
 * Builds the document services of the cash receipts and owns them. The PDF and ticket services
 * stand alone; the actions service joins them to the receipts, the printer list and the machine's
 * printing and sharing.
 */
#include "cash/services_documents_caisse.h"

#include "cash/recu_caisse_actions_service.h"
#include "cash/recu_caisse_esc_pos_service.h"
#include "cash/recu_caisse_pdf_service.h"
#include "cash/services_caisse.h"
#include "core/services_socle.h"
#include "printing/services_impression.h"

namespace zelvan {

// m_pdf and m_escPos must stay declared before m_actions, whose construction dereferences both.
// Members are destroyed in reverse, so the actions go first.
ServicesDocumentsCaisse::ServicesDocumentsCaisse(ServicesSocle& s, ServicesImpression& impression,
                                                 ServicesCaisse& caisse, Machine machine)
    : m_pdf(std::make_unique<RecuCaissePdfService>()), m_escPos(std::make_unique<RecuCaisseEscPosService>()),
      m_actions(std::make_unique<RecuCaisseActionsService>(s.autorisations, s.contexte, caisse.recus(),
                                                           *m_pdf, *m_escPos, impression.imprimantes(),
                                                           machine.imprimante, machine.partage)) {}

// The service types are complete here, as unique_ptr needs to delete them.
ServicesDocumentsCaisse::~ServicesDocumentsCaisse() = default;

} // namespace zelvan
