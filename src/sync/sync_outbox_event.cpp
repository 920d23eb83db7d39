/*
 * Converts outbox events between database rows and the in-memory record, and their enumerations
 * between values and stored names. Reading goes column by column through small helpers that fix
 * how strict each one is: a required value must be present and convertible, an optional one may be
 * null, and an unreadable optional time is dropped. The first refused column throws FormatError,
 * so no half-filled event is returned. Writing does no checks and gives each column of the record
 * a key, even when it has no value.
 */
#include "sync/sync_outbox_event.h"

#include "core/date_iso.h"
#include "core/format_error.h"

namespace zelvan {

namespace {

// Does not return, which lets the helpers below continue after the call as if the value were good.
[[noreturn]] void refuser(const QString& champ) {
    throw FormatError(QStringLiteral("Événement de synchronisation illisible : %1").arg(champ));
}

// An absent column reads as an invalid QVariant, which counts as null, so it is refused like a
// stored NULL. The test is on conversion and not on type: the text "12" gives 12, while "abc" is
// refused.
qint64 entierRequis(const QVariantMap& row, const QString& champ) {
    const QVariant v = row.value(champ);
    bool ok = false;
    const qint64 n = v.isNull() ? 0 : v.toLongLong(&ok);
    if (v.isNull() || !ok)
        refuser(champ);
    return n;
}

// Null or absent means none, but a value that is there and does not convert still throws instead
// of passing for none.
std::optional<qint64> entierOptionnel(const QVariantMap& row, const QString& champ) {
    const QVariant v = row.value(champ);
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        refuser(champ);
    return n;
}

// The type itself must be a text, so the number 12 is refused although QVariant could convert it.
// An empty text passes.
QString texteRequis(const QVariantMap& row, const QString& champ) {
    const QVariant v = row.value(champ);
    if (v.isNull() || v.typeId() != QMetaType::QString)
        refuser(champ);
    return v.toString();
}

std::optional<QString> texteOptionnel(const QVariantMap& row, const QString& champ) {
    const QVariant v = row.value(champ);
    if (v.isNull())
        return std::nullopt;
    if (v.typeId() != QMetaType::QString)
        refuser(champ);
    return v.toString();
}

// The time is parsed only to check it; the text is returned as stored, so writing the event back
// does not reformat it.
QString instantRequis(const QVariantMap& row, const QString& champ) {
    const QString t = texteRequis(row, champ);
    if (!DateIso::lire(t))
        refuser(champ);
    return t;
}

// Lenient: a text that does not read as an instant is none.
std::optional<QString> instantOptionnel(const QVariantMap& row, const QString& champ) {
    const QVariant v = row.value(champ);
    if (v.isNull() || v.typeId() != QMetaType::QString || !DateIso::lire(v.toString()))
        return std::nullopt;
    return v.toString();
}

// None becomes a null QVariant, which keeps the column's key in the map with a null value.
QVariant ou(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant();
}
QVariant ou(const std::optional<qint64>& v) {
    return v ? QVariant(*v) : QVariant();
}

} // namespace

QString nomSyncOutboxStatus(SyncOutboxStatus statut) {
    switch (statut) {
    case SyncOutboxStatus::Pending:
        return QStringLiteral("pending");
    case SyncOutboxStatus::Processing:
        return QStringLiteral("processing");
    case SyncOutboxStatus::Synced:
        return QStringLiteral("synced");
    case SyncOutboxStatus::Error:
        return QStringLiteral("error");
    case SyncOutboxStatus::DeadLetter:
        return QStringLiteral("deadLetter");
    }
    // Only a value outside the enumeration, obtained by a cast, gets here.
    return QStringLiteral("pending");
}

// Searches by the names the function above writes, so each spelling lives in one place. A new
// status must be added to this list as well as to the switch, or rows that hold it will throw. The
// match is exact: "deadletter" is not "deadLetter".
SyncOutboxStatus syncOutboxStatusDeNom(const QString& nom) {
    for (const auto s : {SyncOutboxStatus::Pending, SyncOutboxStatus::Processing, SyncOutboxStatus::Synced,
                         SyncOutboxStatus::Error, SyncOutboxStatus::DeadLetter}) {
        if (nomSyncOutboxStatus(s) == nom)
            return s;
    }
    throw FormatError(QStringLiteral("Statut d’événement inconnu : %1").arg(nom));
}

// Anything but Enterprise is written as "establishment", so a third scope would need its own case
// here.
QString nomSyncScope(SyncScope scope) {
    return scope == SyncScope::Enterprise ? QStringLiteral("enterprise") : QStringLiteral("establishment");
}

SyncScope syncScopeDeNom(const QString& nom) {
    if (nom == QLatin1String("establishment"))
        return SyncScope::Establishment;
    if (nom == QLatin1String("enterprise"))
        return SyncScope::Enterprise;
    throw FormatError(QStringLiteral("Portée d’événement inconnue : %1").arg(nom));
}

// As for the statuses, an operation missing from this list can be written by name but not read
// back.
SyncOperation syncOperationDeNom(const QString& nom) {
    for (const auto o : {SyncOperation::Create, SyncOperation::Update, SyncOperation::Delete}) {
        if (nomSyncOperation(o) == nom)
            return o;
    }
    throw FormatError(QStringLiteral("Opération d’événement inconnue : %1").arg(nom));
}

SyncOutboxEvent SyncOutboxEvent::fromMap(const QVariantMap& row) {
    SyncOutboxEvent e;
    e.id = entierRequis(row, QStringLiteral("id"));
    e.eventId = texteRequis(row, QStringLiteral("eventId"));
    e.entityType = texteRequis(row, QStringLiteral("entityType"));
    e.entityId = texteRequis(row, QStringLiteral("entityId"));
    e.operation = syncOperationDeNom(texteRequis(row, QStringLiteral("operation")));
    // The payload is only checked to be a text; its JSON is not parsed here.
    e.payload = texteRequis(row, QStringLiteral("payload"));
    e.status = syncOutboxStatusDeNom(texteRequis(row, QStringLiteral("status")));
    e.attemptCount = entierRequis(row, QStringLiteral("attemptCount"));
    e.createdAtUtc = instantRequis(row, QStringLiteral("createdAtUtc"));
    e.updatedAtUtc = instantRequis(row, QStringLiteral("updatedAtUtc"));
    // Unlike the two times above, an unreadable value does not block the event: it becomes none,
    // and toMap then writes null in its place.
    e.lastAttemptAtUtc = instantOptionnel(row, QStringLiteral("lastAttemptAtUtc"));
    e.nextRetryAtUtc = instantOptionnel(row, QStringLiteral("nextRetryAtUtc"));
    e.lastError = texteOptionnel(row, QStringLiteral("lastError"));
    e.sourceDeviceId = texteRequis(row, QStringLiteral("sourceDeviceId"));
    e.entrepriseId = entierRequis(row, QStringLiteral("entrepriseId"));
    e.etablissementId = entierRequis(row, QStringLiteral("etablissementId"));
    e.userId = entierOptionnel(row, QStringLiteral("userId"));
    e.localVersion = entierRequis(row, QStringLiteral("localVersion"));
    // Only a null or absent scope gets the default. Any other value is taken as text and must be a
    // known name, so an empty text throws.
    const QVariant scope = row.value(QStringLiteral("scope"));
    e.scope = scope.isNull() ? SyncScope::Establishment : syncScopeDeNom(scope.toString());
    e.serverVersion = entierOptionnel(row, QStringLiteral("serverVersion"));
    e.syncedAtUtc = instantOptionnel(row, QStringLiteral("syncedAtUtc"));
    e.tenantId = texteOptionnel(row, QStringLiteral("tenantId"));
    e.establishmentCloudId = texteOptionnel(row, QStringLiteral("establishmentCloudId"));
    // Kept out of the record, but a row holding another kind of value is not one of ours.
    for (const auto& champ : {QStringLiteral("cloudUserId"), QStringLiteral("deletedAtUtc"),
                              QStringLiteral("deletedByCloudUserId")})
        texteOptionnel(row, champ);
    // Has to come after serverVersion is read. With serverVersion 7 and no expected version the
    // event expects 7, and toMap will then write 7 where the row had NULL; with neither, it stays
    // none.
    e.expectedServerVersion = entierOptionnel(row, QStringLiteral("expectedServerVersion"));
    if (!e.expectedServerVersion)
        e.expectedServerVersion = e.serverVersion;
    return e;
}

// The keys must match those fromMap reads, since a misspelt required column would make the row
// unreadable.
QVariantMap SyncOutboxEvent::toMap() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("eventId"), eventId},
            {QStringLiteral("entityType"), entityType},
            {QStringLiteral("entityId"), entityId},
            {QStringLiteral("operation"), nomSyncOperation(operation)},
            {QStringLiteral("payload"), payload},
            {QStringLiteral("status"), nomSyncOutboxStatus(status)},
            {QStringLiteral("attemptCount"), attemptCount},
            {QStringLiteral("createdAtUtc"), createdAtUtc},
            {QStringLiteral("updatedAtUtc"), updatedAtUtc},
            {QStringLiteral("lastAttemptAtUtc"), ou(lastAttemptAtUtc)},
            {QStringLiteral("nextRetryAtUtc"), ou(nextRetryAtUtc)},
            {QStringLiteral("lastError"), ou(lastError)},
            {QStringLiteral("sourceDeviceId"), sourceDeviceId},
            {QStringLiteral("entrepriseId"), entrepriseId},
            {QStringLiteral("etablissementId"), etablissementId},
            {QStringLiteral("userId"), ou(userId)},
            {QStringLiteral("localVersion"), localVersion},
            {QStringLiteral("scope"), nomSyncScope(scope)},
            {QStringLiteral("serverVersion"), ou(serverVersion)},
            {QStringLiteral("syncedAtUtc"), ou(syncedAtUtc)},
            {QStringLiteral("tenantId"), ou(tenantId)},
            {QStringLiteral("establishmentCloudId"), ou(establishmentCloudId)},
            {QStringLiteral("expectedServerVersion"), ou(expectedServerVersion)}};
}

} // namespace zelvan
