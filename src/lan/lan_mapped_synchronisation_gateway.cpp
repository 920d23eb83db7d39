/*
 * Carries status, push, pull and bootstrap calls from the local context over to the remote
 * gateway's context. Each operation runs inside finishedWith and starts with resolve, which hands
 * the current run, if there is one, to the adoption service. Payloads then go through
 * withoutLocalIds and, once stripped, through check: push and bootstrap do this before the remote
 * call, pull does it on what the call returned. One refused payload fails the whole operation, so
 * no partial batch, page or result goes through.
 */
#include "lan/lan_mapped_synchronisation_gateway.h"

#include "core/format_error.h"
#include "lan/lan_join_exception.h"
#include "sync/sync_enterprise_security_aggregate.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

namespace zelvan {

namespace lan_mapped {

// Runs the work at once on the calling thread, so the future is already finished when it is
// returned. An exception is stored and comes out when the caller asks for the result. The finish
// must follow in both cases, as a promise destroyed unfinished cancels its future.
template <typename T, typename F> QFuture<T> finishedWith(F&& work) {
    QPromise<T> promise;
    promise.start();
    try {
        promise.addResult(work());
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
    return promise.future();
}

// Top-level keys removed from a payload. The last two are first compared with the context by
// refuseForeignIds; "id" is dropped without a comparison.
const char* const localIdKeys[] = {"id", "entrepriseId", "etablissementId"};

// A number, or a text that reads as one, equal to `expected`; anything else differs.
bool sameNumber(const nlohmann::ordered_json& v, qint64 expected) {
    if (v.is_number_integer())
        return v.get<qint64>() == expected;
    if (v.is_number_float())
        return v.get<double>() == static_cast<double>(expected);
    if (v.is_string()) {
        bool ok = false;
        // Surrounding spaces are ignored: " 7 " reads as 7, while "7a" leaves ok false and so
        // counts as different.
        const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
        return ok && n == expected;
    }
    return false;
}

// An absent or null id passes; one that is present must equal the context's. With entrepriseId 3
// in the context, 3 and "3" pass and 4 throws.
void refuseForeignIds(const nlohmann::ordered_json& map, const SyncAuthContext& context) {
    for (const auto& [key, expected] :
         {std::pair<const char*, qint64>{"entrepriseId", context.entrepriseId},
          std::pair<const char*, qint64>{"etablissementId", context.etablissementId}}) {
        const auto it = map.find(key);
        if (it != map.end() && !it->is_null() && !sameNumber(*it, expected))
            throw LanJoinException(QStringLiteral("ID numérique injecté depuis un autre contexte."));
    }
}

// Absent and null both give none, so the callers treat them alike. A value that is not a string
// comes back as its JSON text: the number 12 gives "12" and is compared like other text.
std::optional<QString> text(const nlohmann::ordered_json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(it->dump());
}

nlohmann::ordered_json toJson(const QVariantMap& map) {
    return nlohmann::ordered_json::parse(
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact).toStdString());
}

} // namespace lan_mapped

LanMappedSynchronisationGateway::LanMappedSynchronisationGateway(
    std::shared_ptr<SynchronisationRemoteGateway> remote, LanContextAdoptionService& adoption,
    LanClientPairing pairing)
    : m_remote(std::move(remote)), m_adoption(adoption), m_pairing(std::move(pairing)) {}

void LanMappedSynchronisationGateway::beginRun(std::function<void()> accessCheck) {
    m_run = std::make_unique<LanContextRun>(std::move(accessCheck));
}

void LanMappedSynchronisationGateway::endRun() {
    m_run.reset();
}

// Lends the run without giving it up; the pointer is null while no run is open.
LanResolvedContext LanMappedSynchronisationGateway::resolve(const SyncAuthContext& local) {
    return m_adoption.resolve(m_pairing, local, m_run.get());
}

nlohmann::ordered_json LanMappedSynchronisationGateway::withoutLocalIds(const nlohmann::ordered_json& map,
                                                                        const SyncAuthContext& context) {
    // An object is required before the ids are looked up: on another kind of JSON value, find
    // reports no key and the comparison would have nothing to refuse.
    if (!map.is_object())
        throw FormatError(QStringLiteral("Payload de synchronisation invalide."));
    // The comparison needs the ids, so it comes before their removal.
    lan_mapped::refuseForeignIds(map, context);
    nlohmann::ordered_json copy = map;
    for (const char* key : lan_mapped::localIdKeys)
        copy.erase(key);
    return copy;
}

QVariantMap LanMappedSynchronisationGateway::withoutLocalIds(const QVariantMap& map,
                                                             const SyncAuthContext& context) {
    lan_mapped::refuseForeignIds(lan_mapped::toJson(map), context);
    QVariantMap copy = map;
    for (const char* key : lan_mapped::localIdKeys)
        copy.remove(QString::fromLatin1(key));
    return copy;
}

void LanMappedSynchronisationGateway::check(const QString& entityType, const QString& entityId,
                                            const nlohmann::ordered_json& map,
                                            const LanResolvedContext& resolved) {
    const auto refuse = [] {
        throw LanJoinException(QStringLiteral("Payload de contexte non autorisé ou incohérent."));
    };
    const QString& entreprise = resolved.catalog.entrepriseUuid();
    const auto uuid = lan_mapped::text(map, "uuid");
    // For the two organisation types the entity id itself must be the paired enterprise or the
    // resolved establishment, and a uuid in the payload must repeat it. Other types go straight to
    // the checks below.
    if (entityType == QLatin1String("enterprise")) {
        if (entityId != entreprise || (uuid && *uuid != entityId))
            refuse();
    } else if (entityType == QLatin1String("establishment")) {
        const auto entrepriseUuid = lan_mapped::text(map, "entrepriseUuid");
        if (entityId != resolved.establishment.uuid || (uuid && *uuid != entityId) ||
            (entrepriseUuid && *entrepriseUuid != entreprise))
            refuse();
    }
    if (const auto enterpriseUuid = lan_mapped::text(map, "enterpriseUuid");
        enterpriseUuid && *enterpriseUuid != entreprise)
        refuse();
    // Either end of a transfer may be any establishment of the catalogue, not just the resolved
    // one; an end that is absent or null is not compared.
    for (const char* key : {"sourceEstablishmentUuid", "destinationEstablishmentUuid"}) {
        const auto value = lan_mapped::text(map, key);
        if (!value)
            continue;
        const auto& offered = resolved.catalog.establishments();
        if (std::none_of(offered.begin(), offered.end(), [&](const auto& e) { return e.uuid == *value; }))
            throw LanJoinException(QStringLiteral("Établissement du transfert non autorisé."));
    }
}

QFuture<SyncServerStatus> LanMappedSynchronisationGateway::status(const SyncAuthContext& context) {
    // Resolving inside the work puts its failure in the future too. The call to result() waits for
    // the remote and throws again what it stored.
    return lan_mapped::finishedWith<SyncServerStatus>(
        [&] { return m_remote->status(resolve(context).serverAuth).result(); });
}

QFuture<SyncPushResult> LanMappedSynchronisationGateway::push(const SyncPushBatch& batch) {
    return lan_mapped::finishedWith<SyncPushResult>([&] {
        const LanResolvedContext resolved = resolve(batch.context);
        SyncPushBatch mapped{resolved.serverAuth, {}};
        mapped.events.reserve(batch.events.size());
        for (const SyncOutboxEvent& event : batch.events) {
            // Each event must carry the batch's own local ids: in a batch for 3/5, an event of 3/6
            // ends the push before anything is sent.
            if (event.entrepriseId != batch.context.entrepriseId ||
                event.etablissementId != batch.context.etablissementId)
                throw LanJoinException(QStringLiteral("Événement issu d’un autre contexte local."));
            // With exceptions turned off, unreadable text gives a discarded value, which becomes
            // the same FormatError as a payload that is not an object.
            const auto payload = nlohmann::ordered_json::parse(event.payload.toStdString(), nullptr, false);
            if (payload.is_discarded())
                throw FormatError(QStringLiteral("Payload de synchronisation invalide."));
            const nlohmann::ordered_json stripped = withoutLocalIds(payload, batch.context);
            check(event.entityType, event.entityId, stripped, resolved);
            SyncOutboxEvent copy = event;
            copy.payload = QString::fromStdString(stripped.dump());
            copy.entrepriseId = resolved.serverAuth.entrepriseId;
            copy.etablissementId = resolved.serverAuth.etablissementId;
            // An account snapshot holds for the whole enterprise, and the server takes it only
            // so; every other event is the establishment's.
            copy.scope = event.entityType == SyncEnterpriseSecurityAggregate::entityType
                             ? SyncScope::Enterprise
                             : SyncScope::Establishment;
            copy.tenantId.reset();
            copy.establishmentCloudId.reset();
            copy.expectedServerVersion.reset();
            mapped.events.append(std::move(copy));
        }
        return m_remote->push(mapped).result();
    });
}

QFuture<SyncPullResult> LanMappedSynchronisationGateway::pull(const SyncAuthContext& context,
                                                              const std::optional<QString>& cursor,
                                                              std::optional<int> limit) {
    return lan_mapped::finishedWith<SyncPullResult>([&] {
        const LanResolvedContext resolved = resolve(context);
        SyncPullResult remote = m_remote->pull(resolved.serverAuth, cursor, limit).result();
        SyncPullResult mapped;
        mapped.cursor = remote.cursor;
        mapped.securityRevision = remote.securityRevision;
        mapped.hasMore = remote.hasMore;
        mapped.changes.reserve(remote.changes.size());
        for (const SyncRemoteChange& change : remote.changes) {
            // The principal device's own numeric ids are the ones expected here.
            SyncRemoteChange copy = change;
            copy.data = withoutLocalIds(change.data, resolved.serverAuth);
            check(change.entityType, change.entityId, lan_mapped::toJson(copy.data), resolved);
            copy.scope = QStringLiteral("establishment");
            mapped.changes.append(std::move(copy));
        }
        return mapped;
    });
}

QFuture<SyncBootstrapResult> LanMappedSynchronisationGateway::bootstrap(const SyncAuthContext& context,
                                                                        const SyncBootstrapPage& page) {
    return lan_mapped::finishedWith<SyncBootstrapResult>([&] {
        const LanResolvedContext resolved = resolve(context);
        SyncBootstrapPage mapped = page;
        mapped.items.clear();
        mapped.items.reserve(page.items.size());
        for (const nlohmann::ordered_json& item : page.items) {
            // These items are compared with the local context, whereas pulled changes are compared
            // with the server's.
            nlohmann::ordered_json stripped = withoutLocalIds(item, context);
            QString id;
            // The first key with a value names the item: with uuid null and syncId "s1", the id is
            // "s1". For the organisation types, check then compares it with the resolved uuids.
            for (const char* key : {"uuid", "syncId", "aggregateSyncId"}) {
                if (const auto value = lan_mapped::text(stripped, key)) {
                    id = *value;
                    break;
                }
            }
            check(page.entityType, id, stripped, resolved);
            mapped.items.push_back(std::move(stripped));
        }
        return m_remote->bootstrap(resolved.serverAuth, mapped).result();
    });
}

} // namespace zelvan
