/*
 * Keeps the synchronisation state in SQLite: one current row per entity, a numbered log of
 * changes, markers for work already processed, and small key/value metadata. Statements go through
 * db(), which picks the transaction opened by operation() while one runs and the plain connection
 * otherwise, so the same methods serve both cases. Writes that must land together, such as a
 * change and the counter behind it, belong inside one operation(). Markers are written with INSERT
 * OR IGNORE, so recording one twice leaves the first. Readers catch up either from the current
 * rows (snapshotPage) or from the log by cursor (changesAfter, pulledChangesAfter).
 */
#include "sync_server/sqlite_synchronisation_server_store.h"

#include "core/zelvan_exception.h"
#include "sync/sync_outbox_event.h"

#include <algorithm>

namespace zelvan {

namespace {

// The order matters: upsertEntity() binds its seven values in this order and snapshotPage() reads
// them back as columns 0 to 6. Moving a name here means changing both.
const QString colonnesEntite =
    QStringLiteral("entrepriseId, etablissementId, entityType, entityId, serverVersion, deleted, payload");
// Same contract for the log: appendChange() binds eight values in this order and changesAfter()
// reads columns 0 to 7. pulledChangesAfter() has its own shorter list and its own indexes.
const QString colonnesChangement = QStringLiteral(
    "cursor, entrepriseId, etablissementId, entityType, entityId, operation, serverVersion, payload");

// Reads by column name, so unlike the row visitors below it does not depend on column order. A
// name absent from the row would silently give 0 or an empty string, not an error.
ServerEntity entiteDe(const QVariantMap& ligne) {
    return ServerEntity{ligne.value(QStringLiteral("entrepriseId")).toLongLong(),
                        ligne.value(QStringLiteral("etablissementId")).toLongLong(),
                        ligne.value(QStringLiteral("entityType")).toString(),
                        ligne.value(QStringLiteral("entityId")).toString(),
                        ligne.value(QStringLiteral("serverVersion")).toLongLong(),
                        ligne.value(QStringLiteral("deleted")).toLongLong() != 0,
                        ligne.value(QStringLiteral("payload")).toString()};
}

// Returned by value, so callers can append a fourth value with << to the temporary. The order must
// match the first three placeholders of the aggregate, line and allocation statements.
QVariantList cleAgregat(const ServerAggregateKey& key) {
    return {key.entrepriseId, key.entityType, key.aggregateSyncId};
}

// One metadata key per entreprise, for example "securityRevision.7" for 7. The prefix keeps these
// keys apart from "lastCursor", which lives in the same table.
QString cleRevision(qint64 entrepriseId) {
    return QStringLiteral("securityRevision.%1").arg(entrepriseId);
}

} // namespace

SqliteSynchronisationServerStore::SqliteSynchronisationServerStore(LanServerDatabaseHelper& helper)
    : m_helper(helper) {}

// Calling this first is optional: db() and operation() do it themselves when no connection is held
// yet.
void SqliteSynchronisationServerStore::initialize() {
    m_connexion = m_helper.database();
}

// Inside an operation the statements must run on the transaction's executor, so that lookups see
// the operation's own earlier writes and all of them share its outcome.
DatabaseExecutor& SqliteSynchronisationServerStore::db() {
    if (m_transaction)
        return *m_transaction;
    if (!m_connexion)
        initialize();
    return *m_connexion;
}

// Runs `travail` in one transaction, to which every store method called from it is routed through
// db(). Operations do not nest: a second call throws before touching any state, so the outer
// operation's transaction pointer and cached cursor stay as they were.
void SqliteSynchronisationServerStore::operation(const std::function<void()>& travail) {
    if (m_transaction)
        throw StateError(QStringLiteral("Opération du serveur déjà en cours."));
    if (!m_connexion)
        initialize();
    // Clears the per-operation state through references, on a normal return as well as when
    // `travail` throws. Otherwise m_transaction would point at an executor whose transaction is
    // over, and the next operation() would be refused as already running.
    struct Fin {
        DatabaseExecutor*& transaction;
        std::optional<qint64>& dernierCurseur;
        ~Fin() {
            transaction = nullptr;
            // The cached cursor has to go too: if the transaction is rolled back, the cache would
            // hold a number the database never kept.
            dernierCurseur.reset();
        }
    };
    m_connexion->transaction([&](DatabaseExecutor& txn) {
        m_transaction = &txn;
        Fin fin{m_transaction, m_dernierCurseur};
        travail();
    });
}

// Made for "SELECT 1 ..." queries, where having a value at all means that a row matched; the value
// itself is not looked at.
bool SqliteSynchronisationServerStore::existe(const QString& sql, const QVariantList& arguments) {
    return db().scalar(sql, arguments).has_value();
}

// An absent key gives no value, which callers treat differently: lastCursor() reads it as 0,
// securityRevision() passes the absence on.
std::optional<QString> SqliteSynchronisationServerStore::metadonnee(const QString& cle) {
    const auto valeur = db().scalar(QStringLiteral("SELECT value FROM server_metadata WHERE key = ?"), {cle});
    if (!valeur)
        return std::nullopt;
    return valeur->toString();
}

void SqliteSynchronisationServerStore::ecrireMetadonnee(const QString& cle, const QString& valeur) {
    db().execute(QStringLiteral("INSERT OR REPLACE INTO server_metadata (key, value) VALUES (?, ?)"),
                 {cle, valeur});
}

// Rows marked deleted are returned like the others, so the caller has to look at `deleted` before
// treating the entity as present.
std::optional<ServerEntity> SqliteSynchronisationServerStore::entity(qint64 entrepriseId,
                                                                     qint64 etablissementId,
                                                                     const QString& entityType,
                                                                     const QString& entityId) {
    const SqlRows lignes = db().rawQuery(
        QStringLiteral(
            "SELECT %1 FROM sync_canonical_entities WHERE entrepriseId = ? AND etablissementId = ? AND "
            "entityType = ? AND entityId = ?")
            .arg(colonnesEntite),
        {entrepriseId, etablissementId, entityType, entityId});
    if (lignes.isEmpty())
        return std::nullopt;
    return entiteDe(lignes.first());
}

// Replaces the whole row, payload included, when the key already exists. The stored serverVersion
// is not compared with the new one: a lower version overwrites a higher one, so ordering is up to
// the caller.
void SqliteSynchronisationServerStore::upsertEntity(const ServerEntity& e) {
    db().execute(
        QStringLiteral("INSERT OR REPLACE INTO sync_canonical_entities (%1) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .arg(colonnesEntite),
        {e.entrepriseId, e.etablissementId, e.entityType, e.entityId, e.serverVersion, e.deleted ? 1 : 0,
         e.payload});
}

bool SqliteSynchronisationServerStore::eventProcessed(const QString& eventId) {
    return existe(QStringLiteral("SELECT 1 FROM sync_processed_events WHERE eventId = ?"), {eventId});
}

// For an eventId already recorded the insert is ignored, so the time kept is that of the first
// processing.
void SqliteSynchronisationServerStore::recordEvent(const QString& eventId, const QString& processedAtUtc) {
    db().execute(
        QStringLiteral("INSERT OR IGNORE INTO sync_processed_events (eventId, processedAtUtc) VALUES (?, ?)"),
        {eventId, processedAtUtc});
}

// The key carries entrepriseId but no etablissementId, so the same aggregate arriving from two
// etablissements of one entreprise counts as one.
bool SqliteSynchronisationServerStore::aggregateProcessed(const ServerAggregateKey& key) {
    return existe(
        QStringLiteral("SELECT 1 FROM sync_processed_aggregates WHERE entrepriseId = ? AND entityType = ? "
                       "AND aggregateSyncId = ?"),
        cleAgregat(key));
}

void SqliteSynchronisationServerStore::recordAggregate(const ServerAggregateKey& key) {
    db().execute(QStringLiteral("INSERT OR IGNORE INTO sync_processed_aggregates (entrepriseId, entityType, "
                                "aggregateSyncId) VALUES (?, ?, ?)"),
                 cleAgregat(key));
}

// A line is known only within its aggregate: the same lineSyncId under another aggregateSyncId is
// a different line. Allocations follow the same rule.
bool SqliteSynchronisationServerStore::lineProcessed(const ServerAggregateKey& key,
                                                     const QString& lineSyncId) {
    return existe(
        QStringLiteral("SELECT 1 FROM sync_processed_lines WHERE entrepriseId = ? AND entityType = ? AND "
                       "aggregateSyncId = ? AND lineSyncId = ?"),
        cleAgregat(key) << lineSyncId);
}

void SqliteSynchronisationServerStore::recordLine(const ServerAggregateKey& key, const QString& lineSyncId) {
    db().execute(QStringLiteral("INSERT OR IGNORE INTO sync_processed_lines (entrepriseId, entityType, "
                                "aggregateSyncId, lineSyncId) VALUES (?, ?, ?, ?)"),
                 cleAgregat(key) << lineSyncId);
}

bool SqliteSynchronisationServerStore::allocationProcessed(const ServerAggregateKey& key,
                                                           const QString& allocationSyncId) {
    return existe(
        QStringLiteral("SELECT 1 FROM sync_processed_allocations WHERE entrepriseId = ? AND entityType = ? "
                       "AND aggregateSyncId = ? AND allocationSyncId = ?"),
        cleAgregat(key) << allocationSyncId);
}

void SqliteSynchronisationServerStore::recordAllocation(const ServerAggregateKey& key,
                                                        const QString& allocationSyncId) {
    db().execute(QStringLiteral("INSERT OR IGNORE INTO sync_processed_allocations (entrepriseId, entityType, "
                                "aggregateSyncId, allocationSyncId) VALUES (?, ?, ?, ?)"),
                 cleAgregat(key) << allocationSyncId);
}

// The cache is used and filled only during an operation; outside one, each call reads the metadata
// again. With nothing stored yet the answer is 0, which makes the first change number 1.
qint64 SqliteSynchronisationServerStore::lastCursor() {
    if (m_transaction && m_dernierCurseur)
        return *m_dernierCurseur;
    const auto valeur = metadonnee(QStringLiteral("lastCursor"));
    const qint64 curseur = valeur ? valeur->toLongLong() : 0;
    if (m_transaction)
        m_dernierCurseur = curseur;
    return curseur;
}

// Numbers the change, logs it and moves the counter: with "41" stored, the row gets 42, the
// metadata becomes "42" and the next call gives 43. Call it inside operation(), so that the row
// and the counter are written together. The counter is shared by all entreprises, so one reader's
// cursors rise but may have gaps: if A, B, A append in turn, A sees 1 and 3.
qint64 SqliteSynchronisationServerStore::appendChange(const ServerChange& c) {
    const qint64 curseur = lastCursor() + 1;
    db().execute(QStringLiteral("INSERT INTO sync_change_log (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(colonnesChangement),
                 {curseur, c.entrepriseId, c.etablissementId, c.entityType, c.entityId, c.operation,
                  c.serverVersion, c.payload});
    ecrireMetadonnee(QStringLiteral("lastCursor"), QString::number(curseur));
    if (m_transaction)
        m_dernierCurseur = curseur;
    return curseur;
}

// `cursor` is exclusive: pass the cursor of the last change received to get the following page.
// With changes 3, 7 and 9, cursor 3 and limit 1 return 7 alone.
QList<ServerChange> SqliteSynchronisationServerStore::changesAfter(qint64 entrepriseId,
                                                                   qint64 etablissementId, qint64 cursor,
                                                                   int limit) {
    QList<ServerChange> page;
    // Caps only the memory reserved up front; a page above 1024 rows still comes back whole, the
    // list growing as it fills.
    page.reserve(std::min(limit, 1024));
    db().rawQueryEach(
        QStringLiteral("SELECT %1 FROM sync_change_log WHERE entrepriseId = ? AND etablissementId = ? "
                       "AND cursor > ? ORDER BY cursor LIMIT ?")
            .arg(colonnesChangement),
        {entrepriseId, etablissementId, cursor, limit}, [&page](const SqlRowView& l) {
            page.append(ServerChange{l.integer(0), l.integer(1), l.integer(2), l.text(3), l.text(4),
                                     l.text(5), l.integer(6), l.text(7)});
        });
    return page;
}

namespace {

// The stored name of an operation, read from its bytes; an unknown one fails as the outbox's
// reading does.
SyncOperation operationStockee(QByteArrayView nom) {
    // Comparing the bytes directly spares a QString per row for the three usual names; only
    // another name is converted, for the shared parser to judge.
    if (nom == "create")
        return SyncOperation::Create;
    if (nom == "update")
        return SyncOperation::Update;
    if (nom == "delete")
        return SyncOperation::Delete;
    return syncOperationDeNom(QString::fromUtf8(nom));
}

} // namespace

// Same paging as changesAfter(), without the two tenant columns, which the caller already knows.
// Payloads stay as UTF-8 bytes and are never decoded to QString here.
QList<ServerPulledChange> SqliteSynchronisationServerStore::pulledChangesAfter(qint64 entrepriseId,
                                                                               qint64 etablissementId,
                                                                               qint64 cursor, int limit) {
    QList<ServerPulledChange> page;
    page.reserve(std::min(limit, 1024));
    // A page is mostly runs of one type: its text is made once per run, and shared.
    QByteArray typeLu;
    QString type;
    db().rawQueryEach(
        QStringLiteral("SELECT cursor, entityType, entityId, operation, serverVersion, payload FROM "
                       "sync_change_log WHERE entrepriseId = ? AND etablissementId = ? AND cursor > ? "
                       "ORDER BY cursor LIMIT ?"),
        {entrepriseId, etablissementId, cursor, limit}, [&](const SqlRowView& l) {
            const QByteArrayView typeLigne = l.utf8(1);
            // The null test makes the first row build its text even if its type equals the still
            // empty typeLu. For types a, a, b the conversion runs twice, and the second row shares
            // the first one's string data.
            if (type.isNull() || typeLigne != typeLu) {
                // Copied because typeLu is compared with later rows, while the view refers to the
                // current one.
                typeLu = typeLigne.toByteArray();
                type = QString::fromUtf8(typeLigne);
            }
            page.append(ServerPulledChange{l.integer(0), type, QString::fromUtf8(l.utf8(2)),
                                           operationStockee(l.utf8(3)), l.integer(4),
                                           l.utf8(5).toByteArray()});
        });
    return page;
}

// Pages through the current rows in (entityType, entityId) order, `after` being the pair of the
// last row already received. The pair compares as a whole: after ("b", "2") come ("b", "3") and
// ("c", "1"), but not ("b", "1"). Deleted rows are included with their flag. Without `after` the
// walk starts at the first row.
QList<ServerEntity>
SqliteSynchronisationServerStore::snapshotPage(qint64 entrepriseId, qint64 etablissementId,
                                               const std::optional<std::pair<QString, QString>>& after,
                                               int limit) {
    QList<ServerEntity> page;
    const auto visiter = [&page](const SqlRowView& l) {
        page.append(ServerEntity{l.integer(0), l.integer(1), l.text(2), l.text(3), l.integer(4),
                                 l.integer(5) != 0, l.text(6)});
    };
    // Keyset over the primary key: a page costs its own rows whatever the position.
    if (after)
        db().rawQueryEach(QStringLiteral("SELECT %1 FROM sync_canonical_entities WHERE entrepriseId = ? AND "
                                         "etablissementId = ? AND (entityType, entityId) > (?, ?) ORDER BY "
                                         "entityType, entityId LIMIT ?")
                              .arg(colonnesEntite),
                          {entrepriseId, etablissementId, after->first, after->second, limit}, visiter);
    else
        db().rawQueryEach(QStringLiteral("SELECT %1 FROM sync_canonical_entities WHERE entrepriseId = ? AND "
                                         "etablissementId = ? ORDER BY entityType, entityId LIMIT ?")
                              .arg(colonnesEntite),
                          {entrepriseId, etablissementId, limit}, visiter);
    return page;
}

bool SqliteSynchronisationServerStore::tenantKnown(qint64 entrepriseId) {
    return existe(QStringLiteral("SELECT 1 FROM sync_tenants WHERE entrepriseId = ?"), {entrepriseId});
}

// A new tenant starts with the metadata '{}'; recording a known one leaves its row as it is.
void SqliteSynchronisationServerStore::recordTenant(qint64 entrepriseId) {
    db().execute(
        QStringLiteral("INSERT OR IGNORE INTO sync_tenants (entrepriseId, metadata) VALUES (?, '{}')"),
        {entrepriseId});
}

bool SqliteSynchronisationServerStore::bootstrapPageAccepted(const QString& pageKey) {
    return existe(QStringLiteral("SELECT 1 FROM sync_bootstrap_pages WHERE pageKey = ?"), {pageKey});
}

// Works like recordEvent(): a page accepted again keeps its first acceptance time.
void SqliteSynchronisationServerStore::recordBootstrapPage(const QString& pageKey,
                                                           const QString& acceptedAtUtc) {
    db().execute(
        QStringLiteral("INSERT OR IGNORE INTO sync_bootstrap_pages (pageKey, acceptedAtUtc) VALUES (?, ?)"),
        {pageKey, acceptedAtUtc});
}

// No value means that no revision was ever stored, which stays distinct from a stored 0.
std::optional<qint64> SqliteSynchronisationServerStore::securityRevision(qint64 entrepriseId) {
    const auto valeur = metadonnee(cleRevision(entrepriseId));
    if (!valeur)
        return std::nullopt;
    return valeur->toLongLong();
}

// Overwrites whatever is there, even with a lower number; nothing here makes the revision only
// rise.
void SqliteSynchronisationServerStore::setSecurityRevision(qint64 entrepriseId, qint64 revision) {
    ecrireMetadonnee(cleRevision(entrepriseId), QString::number(revision));
}

} // namespace zelvan
