#pragma once

#include "sync/lan_http_failure.h"
#include "sync/sync_outbox_event.h"
#include "sync/sync_wire.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

// Checks the body of every request that reaches the principal device's server before any
// server logic runs: exact key sets, types, ranges, lengths, sizes, depth, calendar dates and
// the agreement between an event's identity and its payload. It looks at shape alone and keeps
// no state. Every refusal of its own is a LanHttpFailure (404 "NOT_FOUND", 400
// "UNSUPPORTED_VERSION" or 400 "INVALID_PAYLOAD"); the aggregate contracts it calls throw
// their own format errors, which the handler answers as "INVALID_PAYLOAD".
//
// The body's `userId` is read and kept for the record only: the server authorises by the
// credential, never by it.
class LanSyncEnvelopeValidator {
public:
    static constexpr int maxItems = 100;
    static constexpr int maxDepth = 32;
    static constexpr qint64 maxInteger = 2147483647;
    static constexpr int maxIdentifier = 256;
    // Any number of a body; the fields whose meaning is a price, a stock or a quantity are
    // held to the tighter `maxNamedNumber`.
    static constexpr double maxNumber = 2e12;
    static constexpr double maxNamedNumber = 1e12;
    // A large inventory travels as pages; no inventory has more.
    static constexpr int maxInventoryPages = 2000;

    // The body of a "/sync/" route; `method` compared as given.
    void validate(const QString& path, const QString& method, const nlohmann::ordered_json& body) const;
    // The body of a "/lan/join/" route.
    void join(const QString& path, const nlohmann::ordered_json& body) const;
    // One entity or aggregate payload; with `entityId`, its identity must name it.
    void entity(const QString& entityType, const nlohmann::ordered_json& payload,
                const std::optional<QString>& entityId = std::nullopt) const;
    // `entity` for a payload inside a body whose whole tree was already walked.
    void entityWithinWalkedBody(const QString& entityType, const nlohmann::ordered_json& payload,
                                const std::optional<QString>& entityId = std::nullopt) const;
    // The limits over a whole value; `key` is the name the value stands under.
    void tree(const nlohmann::ordered_json& value, int depth = 0,
              const std::string& key = std::string()) const;

    static void fields(const nlohmann::ordered_json& object, std::initializer_list<const char*> allowed);
    static void id(const nlohmann::ordered_json& value);
    static void integer(const nlohmann::ordered_json& value, qint64 min = 0);

    // The whole road from bytes: the body parse of LanJsonBody, then `validate` (or `join`
    // for a "/lan/join/" path, always POST there). Gives none for an acceptable body, else
    // the refusal the handler would answer; an aggregate contract's error reads as
    // "INVALID_PAYLOAD".
    static std::optional<LanHttpFailure> verdict(const QString& path, const QString& method,
                                                 const QByteArray& body);
};

// Reads the events of a validated push body as the server keeps them.
class SyncPushEventReader {
public:
    // Event `position` (from 1) of the batch: status pending, no attempt, payload the JSON
    // text of `payload`, the context's device, enterprise, establishment and user, the scope
    // as sent ("establishment" when absent), and the sent `expectedServerVersion` held as the
    // event's server version. A wrong type or a name outside its enumeration throws
    // FormatError.
    static SyncOutboxEvent read(const nlohmann::ordered_json& event, qint64 position,
                                const SyncAuthContext& context, const QString& nowUtc);
    static QList<SyncOutboxEvent> readAll(const nlohmann::ordered_json& body, const SyncAuthContext& context,
                                          const QString& nowUtc);
};

// An item of a bootstrap page as the server keeps it: the object itself; a non-object
// throws FormatError.
nlohmann::ordered_json syncBootstrapItem(const nlohmann::ordered_json& item);

} // namespace zelvan
