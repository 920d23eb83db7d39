/*
 * Stores synchronisation conflicts in the sync_conflicts table, one row per conflict key, and
 * reads them back as SyncConflict values. A conflict comes either from a pushed event, whose
 * payload becomes the local data, or from an inbound change, whose local data is a small JSON
 * object with a kind and a message. Recording the same conflict again refreshes its row and
 * reopens it. Settlement reads a row, checks that it is still open, rebuilds the inbound change
 * when there is one, and closes the row with its final status.
 */
#include "sync_engine/sqlite_conflict_repository.h"

#include "core/database_helper.h"
#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "sync/sync_payload_builder.h"
#include "sync/sync_wire.h"

#include <nlohmann/json.hpp>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

// Stands in an inbound key where a push key has its local version; changing it would cut existing
// rows off from their keys.
const QString kEntrant = QStringLiteral("inbound");

QString statutTexte(SyncConflictStatus statut) {
    return nomSyncConflictStatus(statut);
}

// An unknown status name throws, so a single such row makes the whole list fail rather than show a
// conflict with a wrong status.
SyncConflict versConflit(const SqlRow& ligne) {
    SyncConflict conflit;
    conflit.id = ligne.value(QStringLiteral("id")).toLongLong();
    conflit.entityType = ligne.value(QStringLiteral("entityType")).toString();
    conflit.entityId = ligne.value(QStringLiteral("entityId")).toString();
    conflit.localVersion = ligne.value(QStringLiteral("localVersion")).toLongLong();
    conflit.serverVersion = ligne.value(QStringLiteral("serverVersion")).toLongLong();
    conflit.localData = ligne.value(QStringLiteral("localData")).toString();
    conflit.serverData = ligne.value(QStringLiteral("serverData")).toString();
    conflit.detectedAtUtc =
        QDateTime::fromString(ligne.value(QStringLiteral("detectedAtUtc")).toString(), Qt::ISODateWithMs)
            .toUTC();
    conflit.status = syncConflictStatusDeNom(ligne.value(QStringLiteral("status")).toString());
    conflit.entrepriseId = ligne.value(QStringLiteral("entrepriseId")).toLongLong();
    conflit.etablissementId = ligne.value(QStringLiteral("etablissementId")).toLongLong();
    return conflit;
}

// With exceptions turned off, malformed text parses to a discarded value, which is not an object;
// it thus gives an empty object, as an array or a number does, and callers can look up keys
// without a check.
ordered_json objetOuVide(const QString& texte) {
    ordered_json json = ordered_json::parse(texte.toStdString(), nullptr, false);
    return json.is_object() ? json : ordered_json::object();
}

} // namespace

// These names are what the status column holds, and the SQL below spells 'open' out, so renaming
// one also means migrating the stored rows.
QString nomSyncConflictStatus(SyncConflictStatus statut) {
    switch (statut) {
    case SyncConflictStatus::Open:
        return QStringLiteral("open");
    case SyncConflictStatus::KeepLocal:
        return QStringLiteral("keepLocal");
    case SyncConflictStatus::KeepServer:
        return QStringLiteral("keepServer");
    case SyncConflictStatus::Resolved:
        return QStringLiteral("resolved");
    case SyncConflictStatus::Superseded:
        return QStringLiteral("superseded");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so that the
    // compiler can warn when a new status is left out.
    return QStringLiteral("open");
}

// Compares with the names written by nomSyncConflictStatus, so the two directions cannot drift
// apart; a new status must be added to this list too, or its rows become unreadable.
SyncConflictStatus syncConflictStatusDeNom(const QString& nom) {
    for (SyncConflictStatus statut :
         {SyncConflictStatus::Open, SyncConflictStatus::KeepLocal, SyncConflictStatus::KeepServer,
          SyncConflictStatus::Resolved, SyncConflictStatus::Superseded}) {
        if (nomSyncConflictStatus(statut) == nom)
            return statut;
    }
    throw StateError(QStringLiteral("Statut de conflit inconnu : %1").arg(nom));
}

// The kind has no column of its own: it is read from the local data.
// {"kind":"inbound","message":"x"} gives Inbound, while an absent key, a kind that is not a string
// or unreadable text gives Push.
SyncConflictKind SyncConflict::kind() const {
    const ordered_json local = objetOuVide(localData);
    const auto it = local.find("kind");
    return it != local.end() && it->is_string() && it->get<std::string>() == "inbound"
               ? SyncConflictKind::Inbound
               : SyncConflictKind::Push;
}

// Empty for a push conflict even when its payload happens to have a "message" key, since that
// would be business data and not a reason.
QString SyncConflict::message() const {
    if (kind() != SyncConflictKind::Inbound)
        return {};
    const ordered_json local = objetOuVide(localData);
    const auto it = local.find("message");
    return it != local.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

SqliteConflictRepository::SqliteConflictRepository(DatabaseHelper& database, const Horloge& horlogeUtc)
    : m_database(database), m_horloge(horlogeUtc) {}

// The cloud ids are preferred and the local ones fill in when absent. With neither cloud id,
// enterprise 3, establishment 7, type T, entity u1, local version 4 and server version 9 give
// "3|7|T|u1|4|9"; a newer version on either side makes another conflict.
QString SqliteConflictRepository::conflictKey(const SyncOutboxEvent& evenement, qint64 serverVersion) {
    const QString tenant = evenement.tenantId.value_or(QString::number(evenement.entrepriseId));
    const QString etablissement =
        evenement.establishmentCloudId.value_or(QString::number(evenement.etablissementId));
    return QStringList{tenant,
                       etablissement,
                       evenement.entityType,
                       evenement.entityId,
                       QString::number(evenement.localVersion),
                       QString::number(serverVersion)}
        .join(QLatin1Char('|'));
}

// Uses the local ids only and no local version: enterprise 3, establishment 7, type T, entity u1
// at server version 9 give "3|7|T|u1|inbound|9". A change pulled again finds its own row.
QString SqliteConflictRepository::conflictKeyEntrant(const SyncRemoteChange& changement, qint64 entrepriseId,
                                                     qint64 etablissementId) {
    return QStringList{QString::number(entrepriseId),
                       QString::number(etablissementId),
                       changement.entityType,
                       changement.entityId,
                       kEntrant,
                       QString::number(changement.serverVersion)}
        .join(QLatin1Char('|'));
}

// Writes through the database's own executor; a caller inside a transaction uses the overload
// below with its own, so that the conflict is kept or rolled back with the rest.
void SqliteConflictRepository::upsert(const SyncOutboxEvent& evenement, const QString& serverData,
                                      qint64 serverVersion) {
    upsert(*m_database.database(), evenement, serverData, serverVersion);
}

void SqliteConflictRepository::upsert(DatabaseExecutor& executor, const SyncOutboxEvent& evenement,
                                      const QString& serverData, qint64 serverVersion) {
    // The upsert relies on conflictKey being unique. On a repeat the row keeps its id, takes the
    // new data and time, and returns to 'open' even if it had been settled.
    executor.execute(
        QStringLiteral(
            "INSERT INTO sync_conflicts (conflictKey, entityType, entityId, localVersion, serverVersion, "
            "localData, serverData, detectedAtUtc, status, entrepriseId, etablissementId) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'open', ?, ?) ON CONFLICT(conflictKey) DO UPDATE SET "
            "localData = excluded.localData, serverData = excluded.serverData, "
            "detectedAtUtc = excluded.detectedAtUtc, status = excluded.status"),
        {conflictKey(evenement, serverVersion), evenement.entityType, evenement.entityId,
         evenement.localVersion, serverVersion, evenement.payload, serverData, m_horloge.texteUtc(),
         evenement.entrepriseId, evenement.etablissementId});
}

qint64 SqliteConflictRepository::upsertEntrant(DatabaseExecutor& executor, const SyncRemoteChange& changement,
                                               qint64 entrepriseId, qint64 etablissementId,
                                               const QString& message) {
    // Works on a copy, as the caller's change must keep its fields. The change later rebuilt by
    // changementEntrant therefore lacks the two removed below.
    SyncRemoteChange garde = changement;
    // A snapshot's secrets never reach the conflicts page nor an export of the table.
    garde.data.remove(QStringLiteral("passwordHash"));
    garde.data.remove(QStringLiteral("passwordSalt"));
    ordered_json local = ordered_json::object();
    local["kind"] = "inbound";
    local["message"] = message.toStdString();
    const QString cle = conflictKeyEntrant(changement, entrepriseId, etablissementId);
    executor.execute(
        QStringLiteral(
            "INSERT INTO sync_conflicts (conflictKey, entityType, entityId, localVersion, serverVersion, "
            "localData, serverData, detectedAtUtc, status, entrepriseId, etablissementId) "
            "VALUES (?, ?, ?, 0, ?, ?, ?, ?, 'open', ?, ?) ON CONFLICT(conflictKey) DO UPDATE SET "
            "localData = excluded.localData, serverData = excluded.serverData, "
            "detectedAtUtc = excluded.detectedAtUtc, status = excluded.status"),
        {cle, changement.entityType, changement.entityId, changement.serverVersion,
         QString::fromStdString(local.dump()), QString::fromStdString(syncRemoteChangeToJson(garde).dump()),
         m_horloge.texteUtc(), entrepriseId, etablissementId});
    // Read back by key because SQLite's last insert id does not change when the upsert updates an
    // existing row.
    return executor.scalar(QStringLiteral("SELECT id FROM sync_conflicts WHERE conflictKey = ?"), {cle})
        .value_or(QVariant(0))
        .toLongLong();
}

// A conflict detected again moves to the top, its detection time having been rewritten; the id
// settles the order between equal times.
QList<SyncConflict> SqliteConflictRepository::ouverts(qint64 entrepriseId, qint64 etablissementId) {
    QList<SyncConflict> conflits;
    const SqlRows lignes = m_database.database()->rawQuery(
        QStringLiteral("SELECT * FROM sync_conflicts WHERE entrepriseId = ? AND etablissementId = ? AND "
                       "status = 'open' ORDER BY detectedAtUtc DESC, id DESC"),
        {entrepriseId, etablissementId});
    for (const SqlRow& ligne : lignes)
        conflits << versConflit(ligne);
    return conflits;
}

// Finds the row by id alone, whatever its context or status, so the caller has to look at both.
std::optional<SyncConflict> SqliteConflictRepository::lire(DatabaseExecutor& executor, qint64 id) {
    const auto ligne = executor.firstRow(QStringLiteral("SELECT * FROM sync_conflicts WHERE id = ?"), {id});
    if (!ligne)
        return std::nullopt;
    return versConflit(*ligne);
}

// Asks the table again instead of reading conflit.status, which dates from when the conflict was
// loaded: it may have been settled since.
bool SqliteConflictRepository::estOuvert(DatabaseExecutor& executor, const SyncConflict& conflit) {
    return executor
        .scalar(QStringLiteral("SELECT 1 FROM sync_conflicts WHERE id = ? AND entrepriseId = ? AND "
                               "etablissementId = ? AND status = 'open'"),
                {conflit.id, conflit.entrepriseId, conflit.etablissementId})
        .has_value();
}

// Sets the status without testing the former one, so estOuvert goes first, on the same executor.
// The row stays, and its key still recognises a repeat.
void SqliteConflictRepository::fermer(DatabaseExecutor& executor, qint64 id, SyncConflictStatus statut) {
    executor.rawUpdate(QStringLiteral("UPDATE sync_conflicts SET status = ? WHERE id = ?"),
                       {statutTexte(statut), id});
}

// Meant for inbound conflicts, whose server data is the whole change as upsertEntrant wrote it;
// text that is not a JSON object is a StateError.
SyncRemoteChange SqliteConflictRepository::changementEntrant(const SyncConflict& conflit) {
    const ordered_json json = ordered_json::parse(conflit.serverData.toStdString(), nullptr, false);
    if (!json.is_object())
        throw StateError(QStringLiteral("Conflit entrant illisible."));
    return syncRemoteChangeFromJson(json);
}

} // namespace zelvan
