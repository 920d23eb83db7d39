/*
 * Builds the label services: the PDF and ESC/POS makers, the actions that use both, and the flow
 * service that reads the catalogue's settings and codes.
 */
#include "catalogue/services_etiquettes.h"

#include "catalogue/etiquette_produit_actions_service.h"
#include "catalogue/etiquette_produit_esc_pos_service.h"
#include "catalogue/etiquette_produit_pdf_service.h"
#include "catalogue/services_catalogue.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "printing/services_impression.h"

namespace zelvan {

// `m_actions` dereferences `m_pdf` and `m_escPos`, so the class must keep declaring those two
// before it. A receipt reader left out by the caller arrives empty and is passed on as it is.
ServicesEtiquettes::ServicesEtiquettes(
    ServicesSocle& s, ServicesCore& core, ServicesImpression& impression, ServicesCatalogue& catalogue,
    Machine machine, ImpressionEtiquetteDepuisFluxService::LecteurReception lecteurReception)
    : m_pdf(std::make_unique<EtiquetteProduitPdfService>(core.reglages().languageNotifier())),
      m_escPos(std::make_unique<EtiquetteProduitEscPosService>()),
      m_actions(std::make_unique<EtiquetteProduitActionsService>(s.autorisations, s.contexte, *m_pdf,
                                                                 *m_escPos, impression.imprimantes(),
                                                                 machine.imprimante, machine.partage)),
      m_flux(std::make_unique<ImpressionEtiquetteDepuisFluxService>(
          s.database, s.contexte, s.autorisations, catalogue.parametresScanner(), catalogue.codesProduits(),
          std::move(lecteurReception))) {}

// Defaulted here because the unique_ptrs need complete types to delete their services.
ServicesEtiquettes::~ServicesEtiquettes() = default;

} // namespace zelvan
