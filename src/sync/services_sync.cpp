/*
 * Keeps one projection per entity type in a hash of borrowed pointers. Registration makes its
 * checks before it writes, and the engine's lookups then read the same hash.
 */
#include "sync/services_sync.h"

#include "core/zelvan_exception.h"
#include "sync/projection_entrante.h"
#include "sync/sync_entity_registry.h"

namespace zelvan {

void ServicesSync::enregistrerProjection(ProjectionEntrante& projection) {
    const QString type = projection.typeEntite();
    if (!SyncEntityRegistry::supports(type)) {
        throw StateError(QStringLiteral("Type d’entité sans synchronisation : %1.").arg(type));
    }
    // Tested before the insert because QHash::insert would silently replace the pointer already
    // stored for this type.
    if (m_projections.contains(type)) {
        throw StateError(QStringLiteral("Le type %1 a déjà sa projection.").arg(type));
    }
    m_projections.insert(type, &projection);
}

ProjectionEntrante* ServicesSync::projection(const QString& typeEntite) const {
    return m_projections.value(typeEntite, nullptr);
}

QStringList ServicesSync::typesProjetes() const {
    QStringList types;
    // Walks the registry's list rather than the hash, whose iteration order is arbitrary.
    for (const QString& type : SyncEntityRegistry::orderedTypes()) {
        if (m_projections.contains(type)) {
            types << type;
        }
    }
    return types;
}

} // namespace zelvan
