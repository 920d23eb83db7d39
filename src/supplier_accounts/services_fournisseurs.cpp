#include "supplier_accounts/services_fournisseurs.h"

#include "core/services_socle.h"
#include "supplier_accounts/dette_fournisseur_service.h"

namespace zelvan {

ServicesFournisseurs::ServicesFournisseurs(ServicesSocle& s)
    : m_dettes(
          std::make_unique<DetteFournisseurService>(s.database, s.autorisations, s.agregats, s.horloge)) {}

ServicesFournisseurs::~ServicesFournisseurs() = default;

} // namespace zelvan
