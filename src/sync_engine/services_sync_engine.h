#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace zelvan {

class AdministrationOutbox;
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

    explicit ServicesSyncEngine(Socle socle);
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

private:
    std::unique_ptr<AdministrationOutbox> m_file;
    QHash<QString, ProjectionEntrante*> m_projections;
};

} // namespace zelvan
