/*
 * Builds the customers subsystem's services from the common services and the register, and owns
 * them until it is destroyed.
 */
#include "customers/services_clients.h"

#include "cash/services_caisse.h"
#include "core/services_socle.h"
#include "customers/client_service.h"
#include "customers/creance_client_service.h"
#include "customers/document_client_service.h"
#include "customers/projection_creance_entrante.h"

namespace zelvan {

// Members are built in the order the class declares them, whatever the order written here.
// `*m_clients` is dereferenced for the documents service, so `m_clients` must stay declared before
// `m_documents`.
ServicesClients::ServicesClients(ServicesSocle& s, ServicesCaisse& caisse)
    : m_creances(std::make_unique<CreanceClientService>(s.database, s.contexte, s.autorisations,
                                                        s.utilisateur, s.audit, s.outbox, s.agregats,
                                                        caisse.caisse(), s.horloge)),
      m_clients(
          std::make_unique<ClientService>(s.database, s.contexte, s.autorisations, s.outbox, s.horloge)),
      m_documents(std::make_unique<DocumentClientService>(s.database, s.contexte, s.autorisations,
                                                          s.utilisateur, s.audit, s.horloge, *m_clients,
                                                          caisse.caisse())),
      m_projection(std::make_unique<ProjectionCreanceEntrante>(s.horloge)) {}

// Defined here because the header only forward-declares the services, and `unique_ptr` needs their
// complete types to delete them.
ServicesClients::~ServicesClients() = default;

// The pointer is lent, not given: it is valid only while this object lives, and the receiver must
// not delete it.
QList<ProjectionEntrante*> ServicesClients::projectionsSync() {
    return {m_projection.get()};
}

} // namespace zelvan
