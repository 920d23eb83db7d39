#include "cash/services_caisse.h"

#include "cash/caisse_service.h"
#include "core/services_socle.h"

namespace zelvan {

ServicesCaisse::ServicesCaisse(ServicesSocle& s)
    : m_caisse(std::make_unique<CaisseService>(s.database, s.contexte, s.autorisations, s.utilisateur,
                                               s.audit, s.horloge)) {}

ServicesCaisse::~ServicesCaisse() = default;

} // namespace zelvan
