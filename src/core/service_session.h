#pragma once

#include <memory>
#include <optional>

#include <QtGlobal>

namespace zelvan {

class DatabaseHelper;
class PermissionAuthorizer;
class SynchronisationOutboxService;

// What the enterprise and establishment services take from the session: who is signed in,
// which authorizer answers when none was given, and an outbox that stamps each event with
// the user signed in at the moment it is written.
std::optional<qint64> utilisateurConnecte();
PermissionAuthorizer& authorizerOuSession(PermissionAuthorizer* authorizer);
std::unique_ptr<SynchronisationOutboxService> outboxDeSession(DatabaseHelper& databaseHelper,
                                                              PermissionAuthorizer* authorizer);

} // namespace zelvan
