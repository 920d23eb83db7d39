/*
 * Creates and owns the supplier debt, settlement and statement services, wired to the shared core
 * services and the cash register, and lends out the debt projection for synchronisation.
 */
#include "supplier_accounts/services_fournisseurs.h"

#include "cash/services_caisse.h"
#include "core/services_socle.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "supplier_accounts/projection_dette_entrante.h"
#include "supplier_accounts/reglement_fournisseur_service.h"
#include "supplier_accounts/releve_fournisseur_service.h"

namespace zelvan {

// Settlements take the debt service by reference, so m_dettes must stay declared before
// m_reglements in the header.
ServicesFournisseurs::ServicesFournisseurs(ServicesSocle& s, ServicesCaisse& caisse)
    : m_dettes(std::make_unique<DetteFournisseurService>(s.database, s.autorisations, s.utilisateur,
                                                         s.agregats, s.horloge)),
      m_reglements(std::make_unique<ReglementFournisseurService>(
          s.database, s.contexte, s.autorisations, s.utilisateur, s.horloge, *m_dettes, caisse.caisse())),
      m_releves(
          std::make_unique<ReleveFournisseurService>(s.database, s.contexte, s.autorisations, s.horloge)),
      m_projection(std::make_unique<ProjectionDetteEntrante>(s.horloge)) {}

ServicesFournisseurs::~ServicesFournisseurs() = default;

// The pointer is borrowed: this object keeps ownership, so the list must not be used after it is
// destroyed.
QList<ProjectionEntrante*> ServicesFournisseurs::projectionsSync() {
    return {m_projection.get()};
}

} // namespace zelvan
