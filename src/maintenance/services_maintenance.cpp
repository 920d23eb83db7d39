/*
 * Builds the maintenance services once, over the shared base services and the collaborators the
 * caller passes in, and holds them until it is destroyed itself.
 */
#include "maintenance/services_maintenance.h"

#include "core/services_socle.h"
#include "maintenance/fabrique_mise_a_jour.h"
#include "maintenance/reinitialisation_donnees_commerciales_service.h"
#include "maintenance/sauvegarde_service.h"

namespace zelvan {

// The settings and the file picker are kept as references, so both must outlive this object; the
// three built services are owned here.
ServicesMaintenance::ServicesMaintenance(ServicesSocle& s, ArretBase& arret,
                                         InvalidationSession& invalidation, AppSettingsService& reglages,
                                         DocumentShareService& partage, FilePicker& selecteurFichier)
    : m_reinitialisation(std::make_unique<ReinitialisationDonneesCommercialesService>(
          s.database, arret, invalidation, s.autorisations)),
      m_miseAJour(std::make_unique<FabriqueMiseAJour>(FabriqueMiseAJour::deLaConstruction(s.autorisations))),
      m_sauvegardes(std::make_unique<SauvegardeService>(s.database, arret, reglages, s.autorisations, s.audit,
                                                        s.horloge, &partage)),
      m_reglages(reglages), m_selecteurFichier(selecteurFichier) {}

// Defined here because the header only forward-declares the owned types, and unique_ptr needs them
// complete to delete them.
ServicesMaintenance::~ServicesMaintenance() = default;

} // namespace zelvan
