#include "sync_engine/services_sync_engine.h"

#include "sync_engine/administration_outbox.h"

#include "core/zelvan_exception.h"
#include "sync/projection_entrante.h"
#include "sync/sync_entity_registry.h"

namespace zelvan {

ServicesSyncEngine::ServicesSyncEngine(Socle socle)
    : m_file(std::make_unique<AdministrationOutbox>(socle.database, socle.contexte, socle.autorisations,
                                                    socle.outbox)) {}

ServicesSyncEngine::~ServicesSyncEngine() = default;

void ServicesSyncEngine::enregistrerProjection(ProjectionEntrante& projection) {
    const QString type = projection.typeEntite();
    if (!SyncEntityRegistry::supports(type)) {
        throw StateError(QStringLiteral("Type d’entité sans synchronisation : %1.").arg(type));
    }
    if (m_projections.contains(type)) {
        throw StateError(QStringLiteral("Le type %1 a déjà sa projection.").arg(type));
    }
    m_projections.insert(type, &projection);
}

ProjectionEntrante* ServicesSyncEngine::projection(const QString& typeEntite) const {
    return m_projections.value(typeEntite, nullptr);
}

QStringList ServicesSyncEngine::typesProjetes() const {
    QStringList types;
    for (const QString& type : SyncEntityRegistry::orderedTypes()) {
        if (m_projections.contains(type)) {
            types << type;
        }
    }
    return types;
}

} // namespace zelvan
