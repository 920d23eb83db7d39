/*
 * Runs a synchronisation and, after a retryable failure, looks for the paired server on the local
 * network and moves the pairing to where it was found. The browse runs in a background task under
 * a time limit. A shared flag makes an attempt that exceeds it stop at its next check, and the
 * futures kept as members hold back the next attempt until the former has ended.
 */
#include "lan/lan_reconnection_service.h"

#include "lan/lan_join_client_service.h"
#include "lan/nsd_lan_discovery_service.h"

#include <atomic>
#include <thread>

namespace zelvan {

LanReconnectionService::LanReconnectionService(NsdLanDiscoveryService& discovery,
                                               LanJoinClientService& joinClient,
                                               std::function<void()> onReconnecting,
                                               std::chrono::milliseconds timeout)
    : m_discovery(discovery), m_joinClient(joinClient), m_onReconnecting(std::move(onReconnecting)),
      m_timeout(timeout) {}

LanReconnectionService::~LanReconnectionService() {
    if (m_attempt.valid())
        m_attempt.wait();
    if (m_stop.valid())
        m_stop.wait();
}

SynchronisationRunResult LanReconnectionService::synchronize(const Check& check, const LoadActive& loadActive,
                                                             const Run& run) {
    check();
    try {
        return run();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A run of a scope that is no longer active ends here (SyncRunCancelled).
        check();
        // Other failures, such as a refused authorization when the policy does not retry it, leave
        // without any browsing.
        if (SyncFailurePolicy::action(SyncFailureClassifier::classify(failure)) != SyncFailureAction::Retry)
            std::rethrow_exception(failure);
        const std::optional<LanClientPairing> pairing = loadActive();
        check();
        if (pairing)
            reconnect(*pairing, check);
        // The run's own failure is thrown even when the pairing was moved. If reconnect itself
        // throws, that exception replaces it.
        std::rethrow_exception(failure);
    }
}

std::optional<LanClientPairing> LanReconnectionService::reconnect(const LanClientPairing& pairing,
                                                                  const Check& check) {
    // Attempts share m_discovery, so a late one must end before another starts browsing.
    if (m_attempt.valid())
        m_attempt.wait();
    if (m_stop.valid())
        m_stop.wait();
    // Shared and not local, because an attempt that times out still reads it after this function
    // has returned.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // Once the attempt is abandoned, its next step stops instead of rewriting the pairing late.
    const Check local = [finished, check] {
        if (finished->load())
            throw SyncRunCancelled();
        check();
    };
    m_attempt = std::async(std::launch::async, [this, pairing, local]() -> std::optional<LanClientPairing> {
        local();
        if (m_onReconnecting)
            m_onReconnecting();
        const QList<DiscoveredLanServer> found = m_discovery.discover();
        local();
        for (const DiscoveredLanServer& server : found)
            if (server.serverId == pairing.serverId)
                return m_joinClient.relocate(server.endpoint(), local, pairing);
        return std::nullopt;
    });
    const bool inTime = m_attempt.wait_for(m_timeout) == std::future_status::ready;
    finished->store(true);
    // The browse is stopped in every case; a pending discover then returns at once.
    m_stop = std::async(std::launch::async, [this] { m_discovery.stop(); });
    const bool stoppedInTime = m_stop.wait_for(stopTimeout) == std::future_status::ready;
    if (!inTime)
        throw SyncFailure(SyncFailureCategory::Timeout, QStringLiteral("Délai de reconnexion LAN dépassé."));
    // Read only after the time-out test, as get() would block on an unfinished attempt. It
    // rethrows the attempt's own failure, which therefore comes before the report of a slow stop.
    std::optional<LanClientPairing> result = m_attempt.get();
    if (!stoppedInTime)
        throw SyncFailure(SyncFailureCategory::Timeout,
                          QStringLiteral("Arrêt de la découverte LAN trop lent."));
    return result;
}

} // namespace zelvan
