/*
 * Builds the services that turn a recorded sale or a customer document into a PDF, a ticket or a
 * print or share action, and owns them for the life of the program's service tree. The action
 * services receive references to the data, PDF and ticket services built before them, so nothing
 * here is copied.
 */
#include "sales/services_documents_vente.h"

#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "customers/document_client_actions_service.h"
#include "customers/document_client_esc_pos_service.h"
#include "customers/document_client_pdf_service.h"
#include "customers/services_clients.h"
#include "payments/export_paiements_electroniques.h"
#include "printing/services_impression.h"
#include "sales/document_vente_actions_service.h"
#include "sales/document_vente_esc_pos_service.h"
#include "sales/document_vente_service.h"
#include "sales/document_vente_ticket_data_service.h"
#include "sales/services_ventes.h"

namespace zelvan {

// Members are initialised in the order the class declares them, not in the order written here:
// m_actions dereferences m_donnees, m_pdf and m_ticket, and m_actionsClients the two customer
// services, so those must stay declared first. The two lambdas read the electronic-payment
// settings when called, not now, and hold a reference to the settings service, which must outlive
// them.
ServicesDocumentsVente::ServicesDocumentsVente(ServicesSocle& s, ServicesCore& core,
                                               ServicesImpression& impression, ServicesVentes& ventes,
                                               ServicesClients& clients, Machine machine)
    : m_donnees(std::make_unique<DocumentVenteTicketDataService>(core.reglages(), s.contexte,
                                                                 clients.clients(), clients.creances(),
                                                                 ventes.ventes(), s.utilisateur)),
      m_pdf(std::make_unique<DocumentVenteService>(
          core.reglages().languageNotifier(),
          [&reglages = core.reglages()] { return reglages.chargerPaiementsElectroniques(); })),
      m_ticket(std::make_unique<DocumentVenteEscPosService>(
          s.horloge, core.reglages().languageNotifier(),
          [&reglages = core.reglages()] { return reglages.chargerPaiementsElectroniques(); })),
      m_actions(std::make_unique<DocumentVenteActionsService>(
          s.autorisations, s.contexte, *m_donnees, *m_pdf, *m_ticket, impression.imprimantes(),
          machine.imprimante, machine.partage, core.reglages().languageNotifier(), s.horloge)),
      m_exportPaiements(
          std::make_unique<ExportPaiementsElectroniques>(s.autorisations, s.horloge, machine.partage)),
      m_pdfClients(std::make_unique<DocumentClientPdfService>()),
      m_escPosClients(std::make_unique<DocumentClientEscPosService>()),
      m_actionsClients(std::make_unique<DocumentClientActionsService>(
          s.autorisations, s.contexte, clients.documents(), core.reglages(), *m_pdfClients, *m_escPosClients,
          impression.imprimantes(), machine.imprimante, machine.partage)) {}

// Defaulted here because the header only forward-declares the services: unique_ptr needs their
// full types to delete them. Destruction runs in reverse order, so the action services go before
// what they refer to.
ServicesDocumentsVente::~ServicesDocumentsVente() = default;

} // namespace zelvan
