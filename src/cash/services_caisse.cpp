/*
 * Builds the cash services over the shared base and owns them. The register service is made first
 * because the expense and receipt services are both given that same instance.
 */
#include "cash/services_caisse.h"

#include "cash/caisse_service.h"
#include "cash/depense_service.h"
#include "cash/recu_caisse_service.h"
#include "core/services_socle.h"

namespace zelvan {

// Members are initialised in the header's declaration order, so m_caisse must stay declared first:
// the other two dereference it.
ServicesCaisse::ServicesCaisse(ServicesSocle& s)
    : m_caisse(std::make_unique<CaisseService>(s.database, s.contexte, s.autorisations, s.utilisateur,
                                               s.audit, s.horloge)),
      m_depenses(std::make_unique<DepenseService>(s.database, s.contexte, s.autorisations, s.utilisateur,
                                                  s.audit, s.horloge, *m_caisse)),
      m_recus(std::make_unique<RecuCaisseService>(s.database, s.contexte, s.autorisations, s.utilisateur,
                                                  s.audit, s.horloge, *m_caisse)) {}

// Defined here because unique_ptr needs the complete service types to delete them.
ServicesCaisse::~ServicesCaisse() = default;

} // namespace zelvan
