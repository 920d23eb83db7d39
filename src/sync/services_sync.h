#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace zelvan {

class ProjectionEntrante;

// The synchronisation's owner on this device: it holds what the subsystems' owners hand to
// the engine, the projection of each entity type they apply. The root builds it with the
// shared base, before the subsystems, and registers each owner's projections as it builds
// them; the engine reads them from here.
class ServicesSync {
public:
    ServicesSync() = default;
    ServicesSync(const ServicesSync&) = delete;
    ServicesSync& operator=(const ServicesSync&) = delete;

    // Kept by reference: its owner outlives this one. A type the registry does not know, or
    // one that already has its projection, is a StateError and nothing is registered.
    void enregistrerProjection(ProjectionEntrante& projection);
    // The projection of a type, or null when none was registered.
    ProjectionEntrante* projection(const QString& typeEntite) const;
    // The types that have their projection, in the registry's dependency order.
    QStringList typesProjetes() const;

private:
    QHash<QString, ProjectionEntrante*> m_projections;
};

} // namespace zelvan
