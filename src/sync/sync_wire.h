#pragma once

#include "sync/sync_failure.h"
#include "sync/sync_json_scanner.h"
#include "sync/sync_outbox_event.h"
#include "sync/sync_remote_change.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace zelvan {

// What the two ends of synchronisation send each other over "/sync/": the records in memory
// and their JSON forms. Every writer keeps the key order below, which the other end reads
// back; every reader fails with FormatError on a wrong type where a value is required.

inline constexpr const char* kSyncBatchSchema = "ZELVAN_SYNC_BATCH";
inline constexpr const char* kSyncBootstrapSchema = "ZELVAN_SYNC_BOOTSTRAP";
inline constexpr const char* kSyncResponseSchema = "ZELVAN_SYNC_RESPONSE";
inline constexpr int kSyncWireVersion = 1;

// A pull without paging never gets more changes than this in one reply.
inline constexpr int kSyncPullMaxChanges = 10000;
// Paging of the pull and of the snapshot: a page holds `limit` changes at most.
inline constexpr int kSyncPullLimitDefault = 500;
inline constexpr int kSyncPullLimitMax = 1000;

// The context of one exchange: the bearer credential and the ids it is about.
struct SyncAuthContext {
    QString token;
    QString deviceId;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    // Informative only: the server never authorises by it.
    std::optional<qint64> userId;

    bool operator==(const SyncAuthContext&) const = default;
};

// The server's answer about one pushed event.
struct SyncEventAck {
    QString eventId;
    // Accepted: the entity's version after the event; conflict: the current one (0 when none).
    std::optional<qint64> serverVersion;
    std::optional<QString> message;

    nlohmann::ordered_json toJson() const;
    static SyncEventAck fromJson(const nlohmann::ordered_json& json);
    bool operator==(const SyncEventAck&) const = default;
};

struct SyncPushResult {
    QList<SyncEventAck> accepted;
    QList<SyncEventAck> rejected;
    QList<SyncEventAck> conflicts;

    nlohmann::ordered_json toJson() const;
    // A list whose value is not an array reads as empty.
    static SyncPushResult fromJson(const nlohmann::ordered_json& json);
    // The whole reply text, envelope included: the same text as
    // `SyncResponseEnvelope::wrap(serverId, toJson()).dump()`, written straight from the
    // acknowledgements (every push is answered, and the tree was built only to be written).
    std::string encode(const QString& serverId) const;
    // The whole reply text of a push, envelope included, read in one pass when it is the plain
    // form this system's server writes: the envelope of `serverId`, the three lists (each at
    // most once, in any order) of acknowledgements with their eventId, serverVersion and
    // message, texts of printable ASCII without escapes, whole non-negative numbers. Any other
    // text, a wrong envelope included, is declined (none): the general reader then gives the
    // same result, or the failure, as it always has.
    static std::optional<SyncPushResult> decodeEnvelopedReply(const char* debut, const char* fin,
                                                              const QString& serverId);
    bool operator==(const SyncPushResult&) const = default;
};

// Whether the UTF-8 text from `debut` to `fin` is one JSON object, as the JSON reader would say.
bool syncPayloadIsJsonObject(const char* debut, const char* fin);

struct SyncPushBatch {
    SyncPushBatch() = default;
    SyncPushBatch(SyncAuthContext context_, QList<SyncOutboxEvent> events_)
        : context(std::move(context_)), events(std::move(events_)) {}

    SyncAuthContext context;
    QList<SyncOutboxEvent> events;
    // The events' payloads as the server read them off the wire, one per event and in the same
    // order, or none: each event's `payload` is then its object's text as `dump` writes it, so
    // that the server logic takes the object instead of reading that text back.
    std::vector<nlohmann::ordered_json> payloads;

    // The body of "/sync/push"; an event's payload text must hold a JSON object
    // (FormatError otherwise).
    nlohmann::ordered_json toJson() const;
    // The same body as text, written straight from the records, each payload as its own
    // text: parsed, it equals `toJson()`.
    std::string encode() const;
};

// The body of "/sync/pull". `cursor` none asks for the snapshot; `limit` none keeps the
// unpaged form, which the server answers with at most `kSyncPullMaxChanges` changes.
nlohmann::ordered_json syncPullRequestJson(const SyncAuthContext& context,
                                           const std::optional<QString>& cursor,
                                           std::optional<int> limit = kSyncPullLimitDefault);

nlohmann::ordered_json syncRemoteChangeToJson(const SyncRemoteChange& change);
SyncRemoteChange syncRemoteChangeFromJson(const nlohmann::ordered_json& json);

struct SyncPullResult {
    QList<SyncRemoteChange> changes;
    // The cursor of the last change the reply holds (the request's when it holds none).
    QString cursor;
    std::optional<qint64> securityRevision;
    // More changes wait after `cursor`: the client asks again within the same run.
    bool hasMore = false;

    nlohmann::ordered_json toJson() const;
    static SyncPullResult fromJson(const nlohmann::ordered_json& json);
    // The whole reply text, envelope included: the same text as
    // `SyncResponseEnvelope::wrap(serverId, toJson()).dump()`, written straight from the
    // records, since a reply of a thousand changes would otherwise build its tree only to
    // turn it into text. A change whose data is still its JSON text carries that text as it is
    // (the same bytes for the compact text the server stores).
    std::string encode(const QString& serverId) const;
};

// One page of the first-server upload: up to 100 entities or aggregates of one type.
struct SyncBootstrapPage {
    QString sessionId;
    QString entityType;
    qint64 page = 0;
    bool isLastPage = false;
    std::vector<nlohmann::ordered_json> items;
    std::optional<qint64> securityRevision;

    nlohmann::ordered_json toJson(const SyncAuthContext& context) const;
    // The server's reader of a validated body: `page` truncated, `isLastPage` true only for
    // JSON true, absent items empty, `securityRevision` truncated or none.
    static SyncBootstrapPage fromJson(const nlohmann::ordered_json& json);
    bool operator==(const SyncBootstrapPage&) const = default;
};

struct SyncBootstrapResult {
    bool accepted = false;
    bool serverHasData = false;

    nlohmann::ordered_json toJson() const;
    // Each flag is true only when the value is exactly JSON true.
    static SyncBootstrapResult fromJson(const nlohmann::ordered_json& json);
    bool operator==(const SyncBootstrapResult&) const = default;
};

struct SyncServerStatus {
    std::optional<SyncFailure> failure;
    bool available = false;
    std::optional<QString> message;

    // {"available", "message"}
    nlohmann::ordered_json toJson() const;
};

// The envelope around every successful reply.
class SyncResponseEnvelope {
public:
    // {"schema": "ZELVAN_SYNC_RESPONSE", "version": 1, "serverId", then the reply's keys}.
    static nlohmann::ordered_json wrap(const QString& serverId, const nlohmann::ordered_json& reply);
    // Checks a reply against the paired server: throws SyncFailure contractPermanent for
    // another schema or version, serverIdentityMismatch for another server id.
    static void check(const nlohmann::ordered_json& reply, const QString& pairedServerId);

    static QString messageSchema() {
        return QStringLiteral("Schéma de réponse de synchronisation non supporté.");
    }
    static QString messageServerId() {
        return QStringLiteral("Identité du serveur TLS différente du serveur associé.");
    }
};

// The message of the readers' FormatError.
inline QString syncWireMessageLecture() {
    return QStringLiteral("Réponse de synchronisation invalide.");
}

namespace sync_json {
// A JSON value as the maps the projections read: integers stay integers (qint64), decimals
// doubles, objects QVariantMap, arrays QVariantList.
QVariant versVariant(const nlohmann::ordered_json& valeur);
// What a key met twice in one object does: the last value at the first one's place, as the
// library's own parse keeps it, or the whole text refused.
enum class ClesRepetees { derniereGardee, refusees };
// The document of a JSON text, as `ordered_json::parse(debut, fin, nullptr, false)` reads it (a
// discarded value when the text is not JSON, or has a repeated key that `cles` refuses), built
// without copying an object's members as the object grows.
nlohmann::ordered_json lireDocument(const char* debut, const char* fin,
                                    ClesRepetees cles = ClesRepetees::derniereGardee);
// The document of a plain JSON object (as `LecteurJsonSimple` reads one) within `bornes`, in one
// pass; none when the scanner declines the text, which `lireDocument` then reads in full.
std::optional<nlohmann::ordered_json> lireDocumentSimple(const char* debut, const char* fin,
                                                         const BornesLecture& bornes, ClesRepetees cles);
} // namespace sync_json

} // namespace zelvan
