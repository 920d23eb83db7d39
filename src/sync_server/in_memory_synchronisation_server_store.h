#pragma once

#include "sync_server/synchronisation_server_store.h"

#include <QMap>
#include <QSet>
#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace zelvan {

// The store of the server logic's unit tests: the same contract as the SQLite one, in memory.
// Each change made inside an operation records how to undo it; an operation that throws undoes
// its own changes, last first, so that an operation costs what it touches, not the whole state.
class InMemorySynchronisationServerStore : public SynchronisationServerStore {
public:
    InMemorySynchronisationServerStore() = default;
    // The index points into the store's own tree: a copy would point into the original's.
    InMemorySynchronisationServerStore(const InMemorySynchronisationServerStore&) = delete;
    InMemorySynchronisationServerStore& operator=(const InMemorySynchronisationServerStore&) = delete;

    void operation(const std::function<void()>& travail) override;

    std::optional<ServerEntity> entity(qint64 entrepriseId, qint64 etablissementId, const QString& entityType,
                                       const QString& entityId) override;
    void upsertEntity(const ServerEntity& entity) override;
    bool eventProcessed(const QString& eventId) override;
    void recordEvent(const QString& eventId, const QString& processedAtUtc) override;
    bool aggregateProcessed(const ServerAggregateKey& key) override;
    void recordAggregate(const ServerAggregateKey& key) override;
    bool lineProcessed(const ServerAggregateKey& key, const QString& lineSyncId) override;
    void recordLine(const ServerAggregateKey& key, const QString& lineSyncId) override;
    bool allocationProcessed(const ServerAggregateKey& key, const QString& allocationSyncId) override;
    void recordAllocation(const ServerAggregateKey& key, const QString& allocationSyncId) override;
    qint64 appendChange(const ServerChange& change) override;
    qint64 lastCursor() override;
    QList<ServerChange> changesAfter(qint64 entrepriseId, qint64 etablissementId, qint64 cursor,
                                     int limit) override;
    QList<ServerPulledChange> pulledChangesAfter(qint64 entrepriseId, qint64 etablissementId, qint64 cursor,
                                                 int limit) override;
    QList<ServerEntity> snapshotPage(qint64 entrepriseId, qint64 etablissementId,
                                     const std::optional<std::pair<QString, QString>>& after,
                                     int limit) override;
    bool tenantKnown(qint64 entrepriseId) override;
    void recordTenant(qint64 entrepriseId) override;
    bool bootstrapPageAccepted(const QString& pageKey) override;
    void recordBootstrapPage(const QString& pageKey, const QString& acceptedAtUtc) override;
    std::optional<qint64> securityRevision(qint64 entrepriseId) override;
    void setSecurityRevision(qint64 entrepriseId, qint64 revision) override;

private:
    using CleEntite = std::tuple<qint64, qint64, QString, QString>;
    struct HachageCle {
        std::size_t operator()(const CleEntite& cle) const;
    };
    using Entites = std::map<CleEntite, ServerEntity>;
    struct Etat {
        // In key order for the snapshot pages; `index` finds one entity without walking the tree.
        Entites entites;
        std::unordered_map<CleEntite, Entites::iterator, HachageCle> index;
        QSet<QString> evenements;
        QSet<QString> agregats;
        QSet<QString> lignes;
        QSet<QString> allocations;
        QList<ServerChange> changements;
        qint64 dernierCurseur = 0;
        QSet<qint64> tenants;
        QSet<QString> pages;
        QMap<qint64, qint64> revisions;
    };
    static QString cle(const ServerAggregateKey& key, const QString& suite = {});
    // Keeps `annulation` for the operation under way (nothing to undo outside one).
    void retenir(std::function<void()> annulation);
    // Adds `valeur` to `ensemble`, to be taken out again if the operation fails.
    template <typename T> void ajouter(QSet<T>& ensemble, const T& valeur);

    Etat m_etat;
    std::vector<std::function<void()>> m_annulations;
    int m_operations = 0;
};

} // namespace zelvan
