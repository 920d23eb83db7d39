/*
 * Builds the electronic payment service from the shared base services, and destroys it here, where
 * its type is complete as unique_ptr requires.
 */
#include "payments/services_paiements.h"

#include "core/services_socle.h"
#include "payments/paiement_electronique_service.h"

namespace zelvan {

ServicesPaiements::ServicesPaiements(ServicesSocle& s)
    : m_paiements(std::make_unique<PaiementElectroniqueService>(s.database, s.contexte, s.autorisations,
                                                                s.utilisateur, s.audit, s.horloge)) {}

ServicesPaiements::~ServicesPaiements() = default;

} // namespace zelvan
