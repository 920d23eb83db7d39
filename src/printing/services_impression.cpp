#include "printing/services_impression.h"

#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "printing/document_vente_esc_pos_service.h"
#include "printing/fabrique_connecteurs_systeme.h"
#include "printing/imprimante_service.h"

namespace zelvan {

ServicesImpression::ServicesImpression(ServicesSocle& s, ServicesCore& core,
                                       std::unique_ptr<FabriqueConnecteursImprimante> connecteurs,
                                       DelaisImpression delais)
    : m_connecteurs(connecteurs ? std::move(connecteurs) : std::make_unique<FabriqueConnecteursSysteme>()),
      m_imprimantes(std::make_unique<ImprimanteService>(s.database, core.reglages(), s.autorisations,
                                                        s.contexte, s.horloge, *m_connecteurs, delais)),
      m_documentsVente(std::make_unique<DocumentVenteEscPosService>(
          s.horloge, core.reglages().languageNotifier(),
          [&reglages = core.reglages()] { return reglages.chargerPaiementsElectroniques(); })) {}

ServicesImpression::~ServicesImpression() = default;

} // namespace zelvan
