/*
 * Wires the closing report's PDF service to the actions that use it, building the PDF service
 * first because the actions receive a reference to it.
 */
#include "inventory/services_documents_inventaire.h"

#include "core/services_socle.h"
#include "inventory/inventaire_cloture_actions_service.h"
#include "inventory/inventaire_cloture_pdf_service.h"

namespace zelvan {

ServicesDocumentsInventaire::ServicesDocumentsInventaire(ServicesSocle& s, Machine machine)
    : m_pdf(std::make_unique<InventaireCloturePdfService>()),
      m_actions(std::make_unique<InventaireClotureActionsService>(
          InventaireClotureActionsService::Collaborateurs{s.autorisations, s.contexte, s.utilisateur,
                                                          s.horloge, *m_pdf, machine.imprimante,
                                                          machine.partage})) {}

// Defined here because unique_ptr needs the complete service types, which the header only
// forward-declares.
ServicesDocumentsInventaire::~ServicesDocumentsInventaire() = default;

} // namespace zelvan
