#include "maintenance/services_maintenance.h"

#include "core/services_socle.h"
#include "maintenance/reinitialisation_donnees_commerciales_service.h"
#include "security/services_securite.h"

namespace zelvan {

ServicesMaintenance::ServicesMaintenance(ServicesSocle& s, ServicesSecurite& securite)
    : m_reinitialisation(std::make_unique<ReinitialisationDonneesCommercialesService>(
          s.database, securite.invalidationSession(), s.autorisations)) {}

ServicesMaintenance::~ServicesMaintenance() = default;

} // namespace zelvan
