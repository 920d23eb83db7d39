#pragma once

namespace zelvan {

class AggregateWriter;
class AuditWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class JournalAuditService;
class OutboxWriter;
class PermissionAuthorizer;
class SecurityContextService;
class SyncAggregateJournal;
class SynchronisationOutboxService;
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

    // The same security context, audit journal, outbox and aggregate journal by their own
    // classes, for the services whose constructors still name them; a service that takes
    // the interfaces above has no use for these.
    SecurityContextService& contexteSecurite;
    JournalAuditService& journalAudit;
    SynchronisationOutboxService& outboxSynchronisation;
    SyncAggregateJournal& journalAgregats;
};

} // namespace zelvan
