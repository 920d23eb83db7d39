/*
 * Wires the catalogue's services to the shared base, core and stock services, starting with the
 * scanner settings that the code and feedback services are built from.
 */
#include "catalogue/services_catalogue.h"

#include "catalogue/code_produit_service.h"
#include "catalogue/parametres_scanner_service.h"
#include "catalogue/produit_service.h"
#include "catalogue/scan_produit_feedback_service.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "stock/services_stock.h"

namespace zelvan {

// Members initialise in the order the class declares them, not the order written here:
// `m_codesProduits` has to be declared before `m_produits`, which dereferences it.
ServicesCatalogue::ServicesCatalogue(ServicesSocle& s, ServicesCore& core, ServicesStock& stock,
                                     Machine machine)
    : m_machine(std::move(machine)),
      m_parametresScanner(std::make_unique<ParametresScannerService>(core.reglages(), s.horloge)),
      m_projectionProduits(stock.mouvements(), s.horloge),
      m_codesProduits(std::make_unique<CodeProduitService>(
          s.database, s.autorisations, s.outbox, *m_parametresScanner, s.contexte, s.utilisateur, s.horloge)),
      m_produits(std::make_unique<ProduitService>(s.database, s.autorisations, s.contexte, s.outbox,
                                                  *m_codesProduits, stock.ajustements(), s.audit)),
      m_feedbackScan(
          std::make_unique<ScanProduitFeedbackService>(*m_parametresScanner, m_machine.retourSensoriel)) {}

// Defaulted here because destroying the unique_ptrs needs the complete service types.
ServicesCatalogue::~ServicesCatalogue() = default;

} // namespace zelvan
