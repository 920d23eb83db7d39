/*
 * Builds two parallel chains, one for settlement receipts and one for account statements: a PDF
 * service and a ticket service come first, then an actions object that receives both by reference,
 * along with the printers and the machine's printing and sharing.
 */
#include "supplier_accounts/services_documents_fournisseurs.h"

#include "core/services_socle.h"
#include "printing/services_impression.h"
#include "supplier_accounts/reglement_fournisseur_actions_service.h"
#include "supplier_accounts/reglement_fournisseur_esc_pos_service.h"
#include "supplier_accounts/reglement_fournisseur_pdf_service.h"
#include "supplier_accounts/releve_fournisseur_actions_service.h"
#include "supplier_accounts/releve_fournisseur_esc_pos_service.h"
#include "supplier_accounts/releve_fournisseur_pdf_service.h"
#include "supplier_accounts/services_fournisseurs.h"

namespace zelvan {

// Members initialise in the order the header declares them, whatever the order written here. Each
// PDF and ticket pointer must therefore stay declared above the actions object that dereferences
// it.
ServicesDocumentsFournisseurs::ServicesDocumentsFournisseurs(ServicesSocle& s, ServicesImpression& impression,
                                                             ServicesFournisseurs& fournisseurs,
                                                             Machine machine)
    : m_pdf(std::make_unique<ReglementFournisseurPdfService>()),
      m_escPos(std::make_unique<ReglementFournisseurEscPosService>()),
      m_actions(std::make_unique<ReglementFournisseurActionsService>(
          s.autorisations, s.contexte, fournisseurs.reglements(), *m_pdf, *m_escPos, impression.imprimantes(),
          machine.imprimante, machine.partage)),
      m_pdfReleves(std::make_unique<ReleveFournisseurPdfService>()),
      m_escPosReleves(std::make_unique<ReleveFournisseurEscPosService>()),
      m_actionsReleves(std::make_unique<ReleveFournisseurActionsService>(
          s.autorisations, s.contexte, s.horloge, *m_pdfReleves, *m_escPosReleves, impression.imprimantes(),
          machine.imprimante, machine.partage)) {}

// Defaulted here because deleting through unique_ptr needs the complete types, which the header
// only forward-declares.
ServicesDocumentsFournisseurs::~ServicesDocumentsFournisseurs() = default;

} // namespace zelvan
