/*
 * Builds the sale service and the projection of incoming sales over it, and hands that projection
 * out for synchronisation.
 */
#include "sales/services_ventes.h"

#include "cash/services_caisse.h"
#include "core/services_socle.h"
#include "customers/services_clients.h"
#include "sales/projection_vente_entrante.h"
#include "sales/vente_service.h"
#include "stock/services_stock.h"

namespace zelvan {

// The projection takes a reference to *m_ventes, so m_ventes must stay declared before it.
ServicesVentes::ServicesVentes(ServicesSocle& s, ServicesStock& stock, ServicesCaisse& caisse,
                               ServicesClients& clients)
    : m_ventes(std::make_unique<VenteService>(s.database, s.contexte, s.autorisations, s.utilisateur,
                                              stock.lots(), stock.mouvements(), caisse.caisse(),
                                              clients.creances(), s.agregats, s.outbox, s.audit, s.horloge)),
      m_projectionVentes(
          std::make_unique<ProjectionVenteEntrante>(stock.mouvements(), *m_ventes, s.horloge)) {}

// The pointers are not owned by the caller and are valid only while this object lives.
QList<ProjectionEntrante*> ServicesVentes::projectionsSync() {
    return {m_projectionVentes.get()};
}

// Defaulted here, where the forward-declared services have their full types.
ServicesVentes::~ServicesVentes() = default;

} // namespace zelvan
