/*
 * Gives services their defaults from the signed-in session: a user id, an authorizer and an outbox
 * tied to that user.
 */
#include "core/service_session.h"

#include "security/security_context_service.h"
#include "sync/synchronisation_outbox_service.h"

namespace zelvan {

std::optional<qint64> utilisateurConnecte() {
    const auto session = SecurityContextService::instance().courant();
    // Empty when there is no session, and also when the session's user has no id.
    return session ? session->utilisateur.id : std::nullopt;
}

PermissionAuthorizer& authorizerOuSession(PermissionAuthorizer* authorizer) {
    return authorizer ? *authorizer : SecurityContextService::instance();
}

std::unique_ptr<SynchronisationOutboxService> outboxDeSession(DatabaseHelper& databaseHelper,
                                                              PermissionAuthorizer* authorizer) {
    auto outbox = std::make_unique<SynchronisationOutboxService>(&databaseHelper, authorizer);
    // Passing the function rather than its result lets the id follow a later sign-in or sign-out.
    outbox->setUtilisateurCourant(&utilisateurConnecte);
    return outbox;
}

} // namespace zelvan
