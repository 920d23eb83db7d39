/*
 * Builds the purchasing services from the shared, stock, cash and supplier account services. Local
 * purchases and those pulled from another device go through the same stock movement and cash
 * services.
 */
#include "purchasing/services_achats.h"

#include "cash/services_caisse.h"
#include "core/services_socle.h"
#include "purchasing/achat_service.h"
#include "purchasing/fournisseur_service.h"
#include "purchasing/projection_achat_entrante.h"
#include "stock/services_stock.h"
#include "supplier_accounts/services_fournisseurs.h"

namespace zelvan {

// The purchase projection keeps references to the movement service, the cash service and the
// clock, so these must outlive this object.
ServicesAchats::ServicesAchats(ServicesSocle& s, ServicesStock& stock, ServicesCaisse& caisse,
                               ServicesFournisseurs& comptesFournisseurs)
    : m_fournisseurs(
          std::make_unique<FournisseurService>(s.database, s.contexte, s.autorisations, s.outbox, s.horloge)),
      m_achats(std::make_unique<AchatService>(s.database, s.contexte, s.autorisations, s.utilisateur,
                                              stock.lots(), stock.mouvements(), caisse.caisse(), s.agregats,
                                              s.outbox, s.audit, s.horloge, &comptesFournisseurs.dettes())),
      m_projectionAchats(
          std::make_unique<ProjectionAchatEntrante>(stock.mouvements(), caisse.caisse(), s.horloge)) {}

// The pointer stays owned by this object: callers must not delete it.
QList<ProjectionEntrante*> ServicesAchats::projectionsSync() {
    return {m_projectionAchats.get()};
}

// Defined here because unique_ptr needs the complete types, which the header only forward
// declares.
ServicesAchats::~ServicesAchats() = default;

} // namespace zelvan
