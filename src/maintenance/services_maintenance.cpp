#include "maintenance/services_maintenance.h"

#include "core/services_socle.h"
#include "maintenance/fabrique_mise_a_jour.h"
#include "maintenance/reinitialisation_donnees_commerciales_service.h"

namespace zelvan {

ServicesMaintenance::ServicesMaintenance(ServicesSocle& s, ArretBase& arret,
                                         InvalidationSession& invalidation)
    : m_reinitialisation(std::make_unique<ReinitialisationDonneesCommercialesService>(
          s.database, arret, invalidation, s.autorisations)),
      m_miseAJour(std::make_unique<FabriqueMiseAJour>(FabriqueMiseAJour::deLaConstruction(s.autorisations))) {
}

ServicesMaintenance::~ServicesMaintenance() = default;

} // namespace zelvan
