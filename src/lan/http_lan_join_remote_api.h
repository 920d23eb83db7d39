#pragma once

#include "lan/lan_client_pairing.h"
#include "lan/lan_context_catalog.h"
#include "lan/lan_join_records.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

class LanClientPairingStore;
class SecureRandom;

// The joining device's client of the join routes "/lan/join/": the server's identity, the
// claim of a pairing request, its status, the credential once approved, and the contexts the
// credential may use. Every exchange builds its own pinned client for the certificate of the
// join code or of the pairing and closes it before returning. Refusals of the principal
// device arrive as LanJoinException with the server's own sentence; transport faults as
// SyncFailure. Runs on the synchronisation thread; each step waits there within `timeout`.
//
// The claim is bound to this device by a secret it makes at claim time and keeps in the
// secure storage until completion, so that a code read over someone's shoulder cannot be
// completed by another device.
class HttpLanJoinRemoteApi {
public:
    // Join replies are small; anything longer is not one.
    static constexpr qint64 kReplyLimit = 1024 * 1024;

    HttpLanJoinRemoteApi(LanClientPairingStore& pairingStore, SecureRandom& random,
                         std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // The server's "serverId", or "" when the reply has none.
    QString verifyIdentity(const QUrl& endpoint, const QString& certificateFingerprint);
    // Claims the request with a new claim secret; gives the six-digit confirmation code the
    // server derived from it, which the host's screen shows too.
    QString claim(const LanJoinContract& code, const QString& deviceId, const QString& deviceName);
    LanPairingStatus status(const LanJoinContract& code);
    // Sends the claim secret kept at claim time; forgets it once the credential is received.
    LanDeviceCredential complete(const LanJoinContract& code);
    LanContextCatalog contexts(const LanClientPairing& pairing, const QString& credential);

    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    nlohmann::ordered_json
    joinRequest(const LanJoinContract& code, const QString& path,
                const nlohmann::ordered_json& extra = nlohmann::ordered_json::object());
    nlohmann::ordered_json request(const QUrl& endpoint, const QString& certificateFingerprint,
                                   const QByteArray& method, const QString& path,
                                   const std::optional<nlohmann::ordered_json>& body = std::nullopt,
                                   const std::optional<QString>& token = std::nullopt);

    LanClientPairingStore& m_pairingStore;
    SecureRandom& m_random;
    std::chrono::milliseconds m_timeout;
};

} // namespace zelvan
