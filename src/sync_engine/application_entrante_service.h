#pragma once

#include "sync/sync_remote_change.h"
#include "sync/sync_wire.h"
#include "sync_engine/application_changements_entrants.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>

namespace zelvan {

class DatabaseExecutor;
class DatabaseHelper;
class Horloge;
class ProjectionEntrante;
class SqliteConflictRepository;

// What one page's application did.
struct BilanApplicationEntrante {
    int appliques = 0;
    // Changes whose version this device already held (a page replayed after an interruption).
    int ignores = 0;
    // Changes refused and kept as open "inbound" conflicts.
    int misEnQuarantaine = 0;
    // Transactions committed for the page.
    int tranches = 0;
    // The longest hold of the business database by one of them, its BEGIN and COMMIT included.
    std::chrono::nanoseconds tenueMax{0};
    // The log's checkpoints taken between two slices, and the longest of them.
    int pointsDeControle = 0;
    std::chrono::nanoseconds pointDeControleMax{0};
};

// The inbound loop: each pulled change reaches the projection of its type inside slices of
// the business database of about 50 ms, each change under its own savepoint, so that a
// refused change is rolled back alone and kept as an open conflict while the rest of the
// page lands, and a long page never holds the till's database for long. The security
// snapshot goes first, then the changes in the order that puts products before what names
// them.
class ApplicationEntranteService : public ApplicationChangementsEntrants {
public:
    using Projections = std::function<ProjectionEntrante*(const QString& typeEntite)>;
    // A monotonic clock; tests drive it to cut pages into slices.
    using HorlogeMonotone = std::function<std::chrono::nanoseconds()>;
    // Applies the enterprise's security snapshot in its own transaction; throws to refuse it
    // whole. Returns the users it left out, by uuid, with the sentence of their conflict.
    using SnapshotSecurite = std::function<QHash<QString, QString>(const QList<QVariantMap>& utilisateurs,
                                                                   qint64 entrepriseId, qint64 revision)>;

    struct Collaborateurs {
        DatabaseHelper& database;
        Projections projections;
        SqliteConflictRepository& conflits;
        const Horloge& horlogeUtc;
        // Throws (SyncRunCancelled) once the run's scope is no longer current: the open
        // slice is rolled back and the run ends.
        std::function<void()> verifierPortee;
        SnapshotSecurite appliquerSnapshot;
        // After a snapshot: the signed-in user's rights are read again.
        std::function<void()> rechargerSecurite;
        // Empty: the steady clock.
        HorlogeMonotone horloge;
    };

    explicit ApplicationEntranteService(Collaborateurs collaborateurs);

    // A page without its security revision: a security change in it is refused.
    void appliquerPage(const SyncAuthContext& contexte, const QList<SyncRemoteChange>& changements,
                       bool appliquerStock) override;

    // One pull page: its security snapshot (only in a first pull, `initialSnapshot`), then
    // its other changes. Returns once the page's last slice has committed; the caller stores
    // the cursor then.
    BilanApplicationEntrante _applyPull(qint64 entrepriseId, qint64 etablissementId,
                                        const SyncPullResult& resultat, bool initialSnapshot);
    // One change inside the caller's transaction: its projection, or a refusal.
    void _applyChange(DatabaseExecutor& transaction, const SyncRemoteChange& changement, qint64 entrepriseId,
                      qint64 etablissementId, bool applyAggregateStock = true);
    // The version this device holds of the entity, written with each applied change.
    void _saveEntityVersionWithExecutor(DatabaseExecutor& executor, const QString& entityType,
                                        const QString& entityId, qint64 serverVersion, qint64 entrepriseId,
                                        qint64 etablissementId);

    // 0 for a product's create or update, 2 for a product code's, a stock adjustment's and a
    // product's delete, 1 for the rest.
    static int priorite(const SyncRemoteChange& changement);
    // Sorted by priority, the server's order kept within one.
    static QList<SyncRemoteChange> ordonner(const QList<SyncRemoteChange>& changements);
    // The same order as the changes' positions in the page.
    static std::vector<int> positionsOrdonnees(const QList<SyncRemoteChange>& changements);
    static bool estAgregat(const QString& typeEntite);
    // The plain entities of the context whose own edit waits in an open conflict (not an
    // "inbound" one), by entity type and id: the newest such conflict's id and server version.
    struct ConflitRetenu {
        qint64 id = 0;
        qint64 serverVersion = 0;
    };
    using ConflitsRetenus = QHash<QPair<QString, QString>, ConflitRetenu>;
    // Read once per slice: the changes a slice applies open no such conflict (a refused
    // change's conflict is an "inbound" one).
    static ConflitsRetenus conflitsRetenus(DatabaseExecutor& transaction, qint64 entrepriseId,
                                           qint64 etablissementId);
    // A plain entity whose own edit is held by an open conflict keeps its row; the pulled
    // copy refreshes the conflict's server side (and `retenus` with it). True when the change
    // was held that way.
    static bool retenuParConflit(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                 ConflitsRetenus& retenus);

    // Applies the account snapshots of a later pull (each the change of one security revision)
    // in its own transaction; throws to refuse them whole. Returns the users it left out, by
    // uuid, with the sentence of their conflict. Unset: such snapshots are refused.
    using ChangementsSecurite =
        std::function<QHash<QString, QString>(const QList<QVariantMap>& utilisateurs, qint64 entrepriseId)>;
    void setChangementsSecurite(ChangementsSecurite appliquer) {
        m_changementsSecurite = std::move(appliquer);
    }

    // How long one slice may hold the business database.
    void setBudgetTranche(std::chrono::nanoseconds budget) { m_budget = budget; }
    // Heard after each slice's commit (tests stop a page between two slices there).
    void setApresTranche(std::function<void(int tranche)> apres) { m_apresTranche = std::move(apres); }

    static QString messageTypeNonSupporte() { return QStringLiteral("Type d’entité distant non supporté."); }
    static QString messageTypeNonPrisEnCharge() { return QStringLiteral("Type non encore pris en charge."); }
    static QString messageMutationInvalide() { return QStringLiteral("Mutation distante invalide."); }
    static QString messageSnapshotIncomplet() {
        return QStringLiteral("Snapshot de sécurité entreprise incomplet.");
    }

private:
    BilanApplicationEntrante appliquer(qint64 entrepriseId, qint64 etablissementId,
                                       const QList<SyncRemoteChange>& changements, bool appliquerStock);
    void appliquerSecurite(qint64 entrepriseId, qint64 etablissementId, const SyncPullResult& resultat,
                           bool initialSnapshot, BilanApplicationEntrante& bilan);

    Collaborateurs m_c;
    std::chrono::nanoseconds m_budget = std::chrono::milliseconds(50);
    // The last slice's hold outside its changes (begin, commit), kept off the next budget.
    std::chrono::nanoseconds m_finTranche{0};
    std::function<void(int)> m_apresTranche;
    ChangementsSecurite m_changementsSecurite;
};

} // namespace zelvan
