#pragma once

#include "sync/synchronisation_remote_gateway.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

namespace zelvan {

class LanClientPairingStore;
class PinnedLanHttpClient;

// The four synchronisation routes of the principal device over the pinned HTTPS client.
// Every transport problem becomes a SyncFailure whose category decides what the scheduler
// does; every reply must carry the response envelope of the paired server.
//
// Built, used and closed on the synchronisation thread: each operation waits there for its
// exchange (each step within `timeout`) and hands back a finished future.
class HttpSynchronisationRemoteGateway : public SynchronisationRemoteGateway {
public:
    // A reply longer than this is cut off while it arrives.
    static constexpr qint64 kReplyLimit = 8 * 1024 * 1024;

    // Throws SyncFailure contractPermanent for an endpoint that is not https or a blank
    // fingerprint; the pinned client's argument errors pass unchanged.
    HttpSynchronisationRemoteGateway(const QString& endpoint, const QString& certificateFingerprint,
                                     const QString& serverId, LanClientPairingStore& pairingStore,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(15));
    ~HttpSynchronisationRemoteGateway() override;

    // Never fails: a failure is reported in the status.
    QFuture<SyncServerStatus> status(const SyncAuthContext& context) override;
    QFuture<SyncPushResult> push(const SyncPushBatch& batch) override;
    QFuture<SyncPullResult> pull(const SyncAuthContext& context, const std::optional<QString>& cursor,
                                 std::optional<int> limit) override;
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& context,
                                           const SyncBootstrapPage& page) override;

    // Shuts the client and its connections; the gateway is not used again.
    void close();

    std::chrono::milliseconds timeout() const { return m_timeout; }

    // One exchange, its failures mapped to categories; the reply object as read.
    nlohmann::ordered_json request(const QByteArray& method, const QString& path,
                                   const SyncAuthContext& context,
                                   const std::optional<nlohmann::ordered_json>& body);
    // Takes the reply and hands it back once checked: a pull page of 8 MiB is never copied.
    nlohmann::ordered_json validateEnvelope(nlohmann::ordered_json reply) const;

private:
    // `request` over a body already written as text.
    nlohmann::ordered_json send(const QByteArray& method, const QString& path, const SyncAuthContext& context,
                                std::optional<QByteArray> body);
    // One exchange, its failures not yet mapped: the body of a 2xx reply.
    QByteArray exchange(const QByteArray& method, const QString& path, const SyncAuthContext& context,
                        std::optional<QByteArray> body);

    QUrl m_endpoint;
    LanClientPairingStore& m_pairingStore;
    std::chrono::milliseconds m_timeout;
    QString m_certificateFingerprint;
    QString m_serverId;
    std::unique_ptr<PinnedLanHttpClient> m_client;
};

// The category of a refusal of the principal device by its HTTP status.
SyncFailureCategory syncFailureCategoryForStatus(int status);

} // namespace zelvan
