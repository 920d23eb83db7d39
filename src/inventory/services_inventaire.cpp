/*
 * Builds the inventory services over the shared base services and the stock's journal and lots.
 * The closing service receives a reference to the inventory service, so that one is built first
 * and destroyed last.
 */
#include "inventory/services_inventaire.h"

#include "core/services_socle.h"
#include "inventory/cloture_inventaire_service.h"
#include "inventory/inventaire_service.h"
#include "inventory/projection_inventaire_entrante.h"
#include "stock/services_stock.h"

namespace zelvan {

ServicesInventaire::ServicesInventaire(ServicesSocle& s, ServicesStock& stock, ServicesCatalogue&)
    : m_inventaires(std::make_unique<InventaireService>(InventaireService::Collaborateurs{
          s.database, s.contexte, s.autorisations, s.utilisateur, s.audit, s.outbox, s.agregats,
          stock.mouvements(), stock.lots(), s.horloge})),
      m_clotures(std::make_unique<ClotureInventaireService>(
          ClotureInventaireService::Collaborateurs{s.database, s.contexte, s.autorisations, *m_inventaires})),
      m_projection(std::make_unique<ProjectionInventaireEntrante>(stock.mouvements(), s.horloge)) {}

ServicesInventaire::~ServicesInventaire() = default;

// The pointers stay owned by this object, so whoever receives the list must not delete them or
// outlive it.
QList<ProjectionEntrante*> ServicesInventaire::projectionsSync() {
    return {m_projection.get()};
}

} // namespace zelvan
