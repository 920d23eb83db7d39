#pragma once

#include "security/auth_result.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

namespace zelvan {

// The thread of synchronisation: its event loop owns the scheduler's timer and the run, so
// that neither the pages nor the database worker ever wait for the network.
class SyncThread : public QThread {
    Q_OBJECT
public:
    SyncThread() { setObjectName(QStringLiteral("SyncThread")); }
};

class AdministrationOutbox;
class ApplicationEntranteService;
class ConflitsSynchronisation;
class SqliteConflictRepository;
class AppSettingsService;
class AuditWriter;
class ExecutionSynchronisation;
class FileSynchronisation;
class Horloge;
class SynchronisationResilienceScheduler;
class SynchronisationRuntimeAccessService;
class SynchronisationService;
class SynchronisationSettingsService;
class DatabaseHelper;
class EnterpriseContextService;
class PermissionAuthorizer;
class ProjectionEntrante;
class SynchronisationOutboxService;

// The synchronisation engine's owner on this device. The root builds it after the business
// owners, over the shared base's outbox; it owns the outbox's administrator face (what the
// outbox page shows and does) and the projection of each entity type that the subsystems'
// owners build and the root hands to it, and later the run.
class ServicesSyncEngine {
public:
    struct Socle {
        DatabaseHelper& database;
        EnterpriseContextService& contexte;
        PermissionAuthorizer& autorisations;
        SynchronisationOutboxService& outbox;
    };

    // What the mode, the facade and the access check need beyond the queue.
    struct Controle {
        AppSettingsService& reglages;
        AuditWriter& audit;
        std::function<std::optional<AuthResult>()> session;
        const Horloge& horloge;
    };

    explicit ServicesSyncEngine(Socle socle);
    // With the control services and the sync thread, started at once.
    ServicesSyncEngine(Socle socle, Controle controle);
    ~ServicesSyncEngine();
    ServicesSyncEngine(const ServicesSyncEngine&) = delete;
    ServicesSyncEngine& operator=(const ServicesSyncEngine&) = delete;

    // The queue over the active enterprise and establishment, behind its right.
    AdministrationOutbox& file() { return *m_file; }

    // Kept by reference: its owner outlives this one. A type the registry does not know, or
    // one that already has its projection, is a StateError and nothing is registered.
    void enregistrerProjection(ProjectionEntrante& projection);
    // The projection of a type, or null when none was registered.
    ProjectionEntrante* projection(const QString& typeEntite) const;
    // The types that have their projection, in the registry's dependency order.
    QStringList typesProjetes() const;

    // The control services: present only when built with `Controle`.
    SynchronisationSettingsService* reglagesSynchronisation() { return m_reglagesSync.get(); }
    SynchronisationRuntimeAccessService* accesSynchronisation() { return m_acces.get(); }
    SynchronisationService* synchronisation() { return m_facade.get(); }
    SyncThread* threadSynchronisation() { return m_thread.get(); }
    // Ends the sync thread's loop and waits for it; what lives on it is then destroyed from
    // the calling thread. For the closing without an application object, when that loop
    // delivers nothing posted to it; the destructor does it too.
    void arreterThreadSynchronisation();
    SynchronisationResilienceScheduler* planificateur() { return m_planificateur; }
    // The queue behind the runtime right, for the synchronisation pages; with `Controle`.
    FileSynchronisation* fileSynchronisation() { return m_fileRun.get(); }
    // The open conflicts and their settlement, for the conflicts page; with `Controle`.
    ConflitsSynchronisation* conflits() { return m_conflits.get(); }

    // Plugs the client run in: builds its scheduler on the sync thread, hands it to the
    // facade and starts it. The run is kept by reference and must outlive this owner; a
    // second run replaces the first scheduler (a new scope).
    void brancherRun(ExecutionSynchronisation& run);

private:
    void arreterPlanificateur();

    std::unique_ptr<AdministrationOutbox> m_file;
    std::unique_ptr<SynchronisationSettingsService> m_reglagesSync;
    std::unique_ptr<SynchronisationRuntimeAccessService> m_acces;
    std::unique_ptr<SynchronisationService> m_facade;
    std::unique_ptr<FileSynchronisation> m_fileRun;
    std::unique_ptr<SqliteConflictRepository> m_depotConflits;
    std::unique_ptr<ApplicationEntranteService> m_entrantConflits;
    std::unique_ptr<ConflitsSynchronisation> m_conflits;
    std::unique_ptr<SyncThread> m_thread;
    SynchronisationResilienceScheduler* m_planificateur = nullptr;
    const Horloge* m_horloge = nullptr;
    QHash<QString, ProjectionEntrante*> m_projections;
};

} // namespace zelvan
