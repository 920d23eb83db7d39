#pragma once

#include "lan/lan_client_pairing.h"
#include "sync_engine/synchronisation_echecs.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace zelvan {

class LanJoinClientService;
class NsdLanDiscoveryService;

// Wraps a client run with the rediscovery of a principal device that moved: after a
// retryable failure (network, server unavailable, time-out), browse for the paired server id
// and move the pairing to where it answers under the pinned certificate. The run itself is
// not repeated here: the configuration change of a moved pairing restarts the scope, whose
// scheduler runs again at once. Blocks the calling thread (the synchronisation thread).
class LanReconnectionService {
public:
    using Check = std::function<void()>;
    using LoadActive = std::function<std::optional<LanClientPairing>()>;
    using Run = std::function<SynchronisationRunResult()>;

    static constexpr std::chrono::milliseconds reconnectTimeout{20000};
    static constexpr std::chrono::milliseconds stopTimeout{2000};

    LanReconnectionService(NsdLanDiscoveryService& discovery, LanJoinClientService& joinClient,
                           std::function<void()> onReconnecting = {},
                           std::chrono::milliseconds timeout = reconnectTimeout);
    ~LanReconnectionService();

    SynchronisationRunResult synchronize(const Check& check, const LoadActive& loadActive, const Run& run);
    // The pairing, moved when the server was found elsewhere; none when no announcement names
    // the paired server.
    std::optional<LanClientPairing> reconnect(const LanClientPairing& pairing, const Check& check);

private:
    NsdLanDiscoveryService& m_discovery;
    LanJoinClientService& m_joinClient;
    std::function<void()> m_onReconnecting;
    std::chrono::milliseconds m_timeout;
    // An attempt that outlived its limit finishes on its own at its next check; it is waited
    // for before the next attempt and before this service goes away.
    std::future<std::optional<LanClientPairing>> m_attempt;
    std::future<void> m_stop;
};

} // namespace zelvan
