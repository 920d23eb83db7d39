#include "sync_server/in_memory_synchronisation_server_store.h"

#include "core/zelvan_exception.h"

namespace zelvan {

void InMemorySynchronisationServerStore::operation(const std::function<void()>& travail) {
    Etat avant = m_etat;
    try {
        travail();
    } catch (...) {
        m_etat = std::move(avant);
        throw;
    }
}

QString InMemorySynchronisationServerStore::cle(const ServerAggregateKey& key, const QString& suite) {
    // The unit separator cannot occur in a wire identifier.
    return QString::number(key.entrepriseId) + QChar(0x1F) + key.entityType + QChar(0x1F) +
           key.aggregateSyncId + QChar(0x1F) + suite;
}

std::optional<ServerEntity> InMemorySynchronisationServerStore::entity(qint64 entrepriseId,
                                                                       qint64 etablissementId,
                                                                       const QString& entityType,
                                                                       const QString& entityId) {
    const auto it = m_etat.entites.find({entrepriseId, etablissementId, entityType, entityId});
    if (it == m_etat.entites.end())
        return std::nullopt;
    return it->second;
}

void InMemorySynchronisationServerStore::upsertEntity(const ServerEntity& e) {
    if (e.serverVersion <= 0)
        throw StateError(QStringLiteral("Version serveur invalide."));
    m_etat.entites[{e.entrepriseId, e.etablissementId, e.entityType, e.entityId}] = e;
}

bool InMemorySynchronisationServerStore::eventProcessed(const QString& eventId) {
    return m_etat.evenements.contains(eventId);
}

void InMemorySynchronisationServerStore::recordEvent(const QString& eventId, const QString&) {
    m_etat.evenements.insert(eventId);
}

bool InMemorySynchronisationServerStore::aggregateProcessed(const ServerAggregateKey& key) {
    return m_etat.agregats.contains(cle(key));
}

void InMemorySynchronisationServerStore::recordAggregate(const ServerAggregateKey& key) {
    m_etat.agregats.insert(cle(key));
}

bool InMemorySynchronisationServerStore::lineProcessed(const ServerAggregateKey& key,
                                                       const QString& lineSyncId) {
    return m_etat.lignes.contains(cle(key, lineSyncId));
}

void InMemorySynchronisationServerStore::recordLine(const ServerAggregateKey& key,
                                                    const QString& lineSyncId) {
    m_etat.lignes.insert(cle(key, lineSyncId));
}

bool InMemorySynchronisationServerStore::allocationProcessed(const ServerAggregateKey& key,
                                                             const QString& allocationSyncId) {
    return m_etat.allocations.contains(cle(key, allocationSyncId));
}

void InMemorySynchronisationServerStore::recordAllocation(const ServerAggregateKey& key,
                                                          const QString& allocationSyncId) {
    m_etat.allocations.insert(cle(key, allocationSyncId));
}

qint64 InMemorySynchronisationServerStore::appendChange(const ServerChange& change) {
    ServerChange c = change;
    c.cursor = ++m_etat.dernierCurseur;
    m_etat.changements.append(c);
    return c.cursor;
}

qint64 InMemorySynchronisationServerStore::lastCursor() {
    return m_etat.dernierCurseur;
}

QList<ServerChange> InMemorySynchronisationServerStore::changesAfter(qint64 entrepriseId,
                                                                     qint64 etablissementId, qint64 cursor,
                                                                     int limit) {
    QList<ServerChange> page;
    for (const auto& c : m_etat.changements) {
        if (page.size() >= limit)
            break;
        if (c.entrepriseId == entrepriseId && c.etablissementId == etablissementId && c.cursor > cursor)
            page.append(c);
    }
    return page;
}

QList<ServerEntity>
InMemorySynchronisationServerStore::snapshotPage(qint64 entrepriseId, qint64 etablissementId,
                                                 const std::optional<std::pair<QString, QString>>& after,
                                                 int limit) {
    QList<ServerEntity> page;
    auto it = after ? m_etat.entites.upper_bound({entrepriseId, etablissementId, after->first, after->second})
                    : m_etat.entites.lower_bound({entrepriseId, etablissementId, QString(), QString()});
    for (; it != m_etat.entites.end() && page.size() < limit; ++it) {
        if (std::get<0>(it->first) != entrepriseId || std::get<1>(it->first) != etablissementId)
            break;
        page.append(it->second);
    }
    return page;
}

bool InMemorySynchronisationServerStore::tenantKnown(qint64 entrepriseId) {
    return m_etat.tenants.contains(entrepriseId);
}

void InMemorySynchronisationServerStore::recordTenant(qint64 entrepriseId) {
    m_etat.tenants.insert(entrepriseId);
}

bool InMemorySynchronisationServerStore::bootstrapPageAccepted(const QString& pageKey) {
    return m_etat.pages.contains(pageKey);
}

void InMemorySynchronisationServerStore::recordBootstrapPage(const QString& pageKey, const QString&) {
    m_etat.pages.insert(pageKey);
}

std::optional<qint64> InMemorySynchronisationServerStore::securityRevision(qint64 entrepriseId) {
    const auto it = m_etat.revisions.constFind(entrepriseId);
    if (it == m_etat.revisions.cend())
        return std::nullopt;
    return *it;
}

void InMemorySynchronisationServerStore::setSecurityRevision(qint64 entrepriseId, qint64 revision) {
    m_etat.revisions.insert(entrepriseId, revision);
}

} // namespace zelvan
