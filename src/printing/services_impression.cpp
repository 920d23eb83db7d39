#include "printing/services_impression.h"

#include "core/app_settings_service.h"
#include "printing/document_vente_esc_pos_service.h"
#include "printing/fabrique_connecteurs_systeme.h"
#include "printing/imprimante_service.h"

namespace zelvan {

ServicesImpression::ServicesImpression(DatabaseHelper& db, AppSettingsService& reglages,
                                       PermissionAuthorizer& autorisations,
                                       EnterpriseContextService& contexte, Horloge& horloge,
                                       std::unique_ptr<FabriqueConnecteursImprimante> connecteurs,
                                       DelaisImpression delais)
    : m_connecteurs(connecteurs ? std::move(connecteurs) : std::make_unique<FabriqueConnecteursSysteme>()),
      m_imprimantes(std::make_unique<ImprimanteService>(db, reglages, autorisations, contexte, horloge,
                                                        *m_connecteurs, delais)),
      m_documentsVente(
          std::make_unique<DocumentVenteEscPosService>(horloge, reglages.languageNotifier(), [&reglages] {
              return reglages.chargerPaiementsElectroniques();
          })) {}

ServicesImpression::~ServicesImpression() = default;

} // namespace zelvan
