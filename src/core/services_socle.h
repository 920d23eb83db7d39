#pragma once

namespace zelvan {

class AggregateWriter;
class AuditWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class OutboxWriter;
class PermissionAuthorizer;
class UtilisateurConnecte;

// What every subsystem's services are built over: the one database, the active enterprise
// and establishment, the permission checks and the signed-in user, the audit journal, the
// synchronisation outbox and its aggregates, and the one clock. The composition root makes
// them before any subsystem and keeps them for the life of the process; the subsystems'
// owners (`ServicesStock`, `ServicesVentes`…) receive this view and hand its pieces on to
// the services they build. It owns nothing.
struct ServicesSocle {
    DatabaseHelper& database;
    EnterpriseContextService& contexte;
    PermissionAuthorizer& autorisations;
    UtilisateurConnecte& utilisateur;
    AuditWriter& audit;
    OutboxWriter& outbox;
    AggregateWriter& agregats;
    Horloge& horloge;
};

} // namespace zelvan
