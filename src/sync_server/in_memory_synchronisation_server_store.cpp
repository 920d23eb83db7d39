/*
 * Keeps the server's synchronisation data in memory: entities, identifiers already processed, a
 * change log numbered by cursor and security revisions. Each write that alters this state hands
 * `retenir` a closure that reverses it, and `operation` runs those closures backwards when its
 * work throws, which gives callers all-or-nothing groups of writes. Entities sit in a sorted map,
 * which the snapshot pages walk, while an index of iterators into that map serves lookups by key.
 * A new kind of write must register its own undo, or a rollback would leave it in place.
 */
#include "sync_server/in_memory_synchronisation_server_store.h"

#include "sync/sync_outbox_event.h"

#include "core/zelvan_exception.h"

#include <algorithm>

namespace zelvan {

// Operations nest. `debut` marks where this level's undos begin: if the outer one has registered 2
// and the inner one adds 3 before throwing, the list goes from 5 back to 2, and an outer operation
// that catches the exception keeps its own writes.
void InMemorySynchronisationServerStore::operation(const std::function<void()>& travail) {
    const std::size_t debut = m_annulations.size();
    ++m_operations;
    try {
        travail();
    } catch (...) {
        --m_operations;
        // Newest first, because undos depend on it: for an entity inserted then updated in one
        // operation, the old value is written back through an iterator that the insertion's undo
        // later invalidates.
        while (m_annulations.size() > debut) {
            const std::function<void()> annulation = std::move(m_annulations.back());
            m_annulations.pop_back();
            annulation();
        }
        throw;
    }
    // Only the outermost success drops the undos. After an inner success they remain, since the
    // outer operation may still fail and must reverse them too.
    if (--m_operations == 0)
        m_annulations.clear();
}

// Outside an operation the closure is dropped and the write is final.
void InMemorySynchronisationServerStore::retenir(std::function<void()> annulation) {
    if (m_operations > 0)
        m_annulations.push_back(std::move(annulation));
}

// The size tells whether the value was new. A duplicate registers no undo, since that undo would
// remove a value recorded before the operation. The closure holds the set by reference, so the set
// must outlive the operation.
template <typename T> void InMemorySynchronisationServerStore::ajouter(QSet<T>& ensemble, const T& valeur) {
    const qsizetype avant = ensemble.size();
    ensemble.insert(valeur);
    if (ensemble.size() != avant)
        retenir([&ensemble, valeur] { ensemble.remove(valeur); });
}

std::size_t InMemorySynchronisationServerStore::HachageCle::operator()(const CleEntite& cle) const {
    return qHashMulti(0, std::get<0>(cle), std::get<1>(cle), std::get<2>(cle), std::get<3>(cle));
}

// Without separators, "ab" followed by "c" and "a" followed by "bc" would give the same key.
QString InMemorySynchronisationServerStore::cle(const ServerAggregateKey& key, const QString& suite) {
    // The unit separator cannot occur in a wire identifier.
    return QString::number(key.entrepriseId) + QChar(0x1F) + key.entityType + QChar(0x1F) +
           key.aggregateSyncId + QChar(0x1F) + suite;
}

// Returns a copy, so a later `upsertEntity` doesn't alter what the caller holds.
std::optional<ServerEntity> InMemorySynchronisationServerStore::entity(qint64 entrepriseId,
                                                                       qint64 etablissementId,
                                                                       const QString& entityType,
                                                                       const QString& entityId) {
    const auto it = m_etat.index.find({entrepriseId, etablissementId, entityType, entityId});
    if (it == m_etat.index.end())
        return std::nullopt;
    return it->second->second;
}

void InMemorySynchronisationServerStore::upsertEntity(const ServerEntity& e) {
    // Checked before any write, so a version of zero or less leaves the store as it was. The
    // version is not compared with the stored one: the given entity replaces it.
    if (e.serverVersion <= 0)
        throw StateError(QStringLiteral("Version serveur invalide."));
    const CleEntite cleEntite{e.entrepriseId, e.etablissementId, e.entityType, e.entityId};
    const auto it = m_etat.index.find(cleEntite);
    if (it == m_etat.index.end()) {
        // The map comes first because the index stores the iterator it returns. The undo goes the
        // other way, so the index never points at an erased entity.
        const auto place = m_etat.entites.emplace(cleEntite, e).first;
        m_etat.index.emplace(cleEntite, place);
        retenir([this, cleEntite] {
            m_etat.index.erase(cleEntite);
            m_etat.entites.erase(cleEntite);
        });
    } else {
        const Entites::iterator place = it->second;
        // The old value is copied into the closure before the next line overwrites it. The
        // captured iterator stays good while other entries are added or removed.
        retenir([place, ancienne = place->second] { place->second = ancienne; });
        place->second = e;
    }
}

bool InMemorySynchronisationServerStore::eventProcessed(const QString& eventId) {
    return m_etat.evenements.contains(eventId);
}

// Recording an identifier twice changes nothing. If the surrounding operation fails, it is
// forgotten again, so the event can be processed on a retry.
void InMemorySynchronisationServerStore::recordEvent(const QString& eventId, const QString&) {
    ajouter(m_etat.evenements, eventId);
}

bool InMemorySynchronisationServerStore::aggregateProcessed(const ServerAggregateKey& key) {
    return m_etat.agregats.contains(cle(key));
}

void InMemorySynchronisationServerStore::recordAggregate(const ServerAggregateKey& key) {
    ajouter(m_etat.agregats, cle(key));
}

bool InMemorySynchronisationServerStore::lineProcessed(const ServerAggregateKey& key,
                                                       const QString& lineSyncId) {
    return m_etat.lignes.contains(cle(key, lineSyncId));
}

// The line identifier is scoped by its aggregate: the same one under two aggregates makes two
// entries.
void InMemorySynchronisationServerStore::recordLine(const ServerAggregateKey& key,
                                                    const QString& lineSyncId) {
    ajouter(m_etat.lignes, cle(key, lineSyncId));
}

bool InMemorySynchronisationServerStore::allocationProcessed(const ServerAggregateKey& key,
                                                             const QString& allocationSyncId) {
    return m_etat.allocations.contains(cle(key, allocationSyncId));
}

// Kept in a set apart from the lines, so a line and an allocation with the same identifier don't
// hide each other.
void InMemorySynchronisationServerStore::recordAllocation(const ServerAggregateKey& key,
                                                          const QString& allocationSyncId) {
    ajouter(m_etat.allocations, cle(key, allocationSyncId));
}

// The cursor in the argument is ignored: after 41 the copy gets 42, which is returned. Undoing
// removes the last entry and steps the counter back, so the number is given out again.
qint64 InMemorySynchronisationServerStore::appendChange(const ServerChange& change) {
    ServerChange c = change;
    c.cursor = ++m_etat.dernierCurseur;
    m_etat.changements.append(c);
    retenir([this] {
        m_etat.changements.removeLast();
        --m_etat.dernierCurseur;
    });
    return c.cursor;
}

qint64 InMemorySynchronisationServerStore::lastCursor() {
    return m_etat.dernierCurseur;
}

// One log serves all establishments, so `limit` counts only matching changes. After cursor 5 with
// a limit of 2, where 6, 8 and 9 match but 7 belongs elsewhere, the page holds 6 and 8.
QList<ServerChange> InMemorySynchronisationServerStore::changesAfter(qint64 entrepriseId,
                                                                     qint64 etablissementId, qint64 cursor,
                                                                     int limit) {
    QList<ServerChange> page;
    // The log is in cursor order: the page starts at the first change past `cursor`.
    auto it = std::upper_bound(m_etat.changements.cbegin(), m_etat.changements.cend(), cursor,
                               [](qint64 c, const ServerChange& change) { return c < change.cursor; });
    for (; it != m_etat.changements.cend() && page.size() < limit; ++it) {
        if (it->entrepriseId == entrepriseId && it->etablissementId == etablissementId)
            page.append(*it);
    }
    return page;
}

// Filtering and paging are those of `changesAfter`; the cursors are kept, so the last one of a
// page serves as `cursor` for the next.
QList<ServerPulledChange> InMemorySynchronisationServerStore::pulledChangesAfter(qint64 entrepriseId,
                                                                                 qint64 etablissementId,
                                                                                 qint64 cursor, int limit) {
    QList<ServerPulledChange> page;
    for (const ServerChange& c : changesAfter(entrepriseId, etablissementId, cursor, limit))
        page.append(ServerPulledChange{c.cursor, c.entityType, c.entityId, syncOperationDeNom(c.operation),
                                       c.serverVersion, c.payload.toUtf8()});
    return page;
}

QList<ServerEntity>
InMemorySynchronisationServerStore::snapshotPage(qint64 entrepriseId, qint64 etablissementId,
                                                 const std::optional<std::pair<QString, QString>>& after,
                                                 int limit) {
    QList<ServerEntity> page;
    // `after` is the type and identifier that ended the previous page; `upper_bound` starts just
    // past it. Resuming by key rather than by position means entities added between two pages
    // neither shift nor repeat the rest.
    auto it = after ? m_etat.entites.upper_bound({entrepriseId, etablissementId, after->first, after->second})
                    : m_etat.entites.lower_bound({entrepriseId, etablissementId, QString(), QString()});
    for (; it != m_etat.entites.end() && page.size() < limit; ++it) {
        // Keys sort by enterprise and establishment first, so the first foreign key ends this
        // establishment's range.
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
    ajouter(m_etat.tenants, entrepriseId);
}

bool InMemorySynchronisationServerStore::bootstrapPageAccepted(const QString& pageKey) {
    return m_etat.pages.contains(pageKey);
}

void InMemorySynchronisationServerStore::recordBootstrapPage(const QString& pageKey, const QString&) {
    ajouter(m_etat.pages, pageKey);
}

// An empty result means no revision was set, which differs from a stored zero.
std::optional<qint64> InMemorySynchronisationServerStore::securityRevision(qint64 entrepriseId) {
    const auto it = m_etat.revisions.constFind(entrepriseId);
    if (it == m_etat.revisions.cend())
        return std::nullopt;
    return *it;
}

// The undo depends on the earlier state: a first revision is removed again, so `securityRevision`
// returns nothing as before, while a replaced one gets its old value back.
void InMemorySynchronisationServerStore::setSecurityRevision(qint64 entrepriseId, qint64 revision) {
    const auto it = m_etat.revisions.constFind(entrepriseId);
    if (it == m_etat.revisions.cend())
        retenir([this, entrepriseId] { m_etat.revisions.remove(entrepriseId); });
    else
        retenir([this, entrepriseId, ancienne = *it] { m_etat.revisions.insert(entrepriseId, ancienne); });
    // Must follow the capture of the old value, which this insertion overwrites.
    m_etat.revisions.insert(entrepriseId, revision);
}

} // namespace zelvan
