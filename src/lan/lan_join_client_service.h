#pragma once

#include "lan/lan_client_pairing.h"
#include "lan/lan_join_contract.h"

#include <QUrl>
#include <functional>
#include <optional>

namespace zelvan {

class Horloge;
class HttpLanJoinRemoteApi;
class LanClientPairingStore;

// The joining device's side of pairing, one step at a time: claim the request a join code
// names, turn an approved request into a stored pairing with its credential, and move a
// pairing to the address where discovery found its principal device again. It keeps no state
// of its own; each step blocks the calling thread (the synchronisation thread) on the network.
class LanJoinClientService {
public:
    LanJoinClientService(HttpLanJoinRemoteApi& api, LanClientPairingStore& pairings, const Horloge& horloge);

    // Checks the server behind the code is the one the code names before claiming; gives the
    // six-digit confirmation code the principal device's screen shows for this claim.
    QString requestAssociation(const LanJoinContract& code, const QString& deviceId,
                               const QString& deviceName);
    // None while the request is pending; the stored pairing once approved.
    std::optional<LanClientPairing> completeWhenApproved(const LanJoinContract& code);
    // The pairing, moved to `endpoint` when it differs, after checking that the server there
    // presents the pinned certificate and the paired identity. `ensureActive` fails once the
    // move is no longer wanted; the store calls it again just before writing.
    LanClientPairing relocate(const QUrl& endpoint, const std::function<void()>& ensureActive,
                              const LanClientPairing& pairing);

private:
    void ensureCurrent(const LanJoinContract& code) const;

    HttpLanJoinRemoteApi& m_api;
    LanClientPairingStore& m_pairings;
    const Horloge& m_horloge;
};

} // namespace zelvan
