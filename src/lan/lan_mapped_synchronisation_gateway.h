#pragma once

#include "lan/lan_client_pairing.h"
#include "lan/lan_context_adoption_service.h"
#include "sync/synchronisation_remote_gateway.h"

#include <QVariantMap>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

namespace zelvan {

// Stands between the client engine and any remote gateway (the principal device over HTTPS):
// for every operation it resolves this device's enterprise and establishment into the
// principal device's ids, strips the local numeric ids ("id", "entrepriseId",
// "etablissementId") out of every payload sent or received, refuses any payload whose
// organisation uuids lie outside the paired enterprise, and forwards the operation with the
// principal device's context. The remote's operations are awaited on the calling thread (the
// synchronisation thread); the result, or the failure, comes back as a finished future.
//
// Between `beginRun` and `endRun` the resolution asks the run's access check and reads the
// principal device's catalogue once for the whole run; outside a run, each operation asks
// the settings right and reads the catalogue again.
class LanMappedSynchronisationGateway final : public SynchronisationRemoteGateway {
public:
    LanMappedSynchronisationGateway(std::shared_ptr<SynchronisationRemoteGateway> remote,
                                    LanContextAdoptionService& adoption, LanClientPairing pairing);

    void beginRun(std::function<void()> accessCheck);
    void endRun();
    // The run in progress, or none.
    const LanContextRun* run() const { return m_run.get(); }

    QFuture<SyncServerStatus> status(const SyncAuthContext& context) override;
    QFuture<SyncPushResult> push(const SyncPushBatch& batch) override;
    QFuture<SyncPullResult> pull(const SyncAuthContext& context, const std::optional<QString>& cursor,
                                 std::optional<int> limit) override;
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& context,
                                           const SyncBootstrapPage& page) override;

    // A copy without the local ids, after checking that the ids it carries are the context's.
    static nlohmann::ordered_json withoutLocalIds(const nlohmann::ordered_json& map,
                                                  const SyncAuthContext& context);
    static QVariantMap withoutLocalIds(const QVariantMap& map, const SyncAuthContext& context);
    // Refuses organisation uuids outside the paired enterprise.
    static void check(const QString& entityType, const QString& entityId, const nlohmann::ordered_json& map,
                      const LanResolvedContext& resolved);

private:
    LanResolvedContext resolve(const SyncAuthContext& local);

    std::shared_ptr<SynchronisationRemoteGateway> m_remote;
    LanContextAdoptionService& m_adoption;
    LanClientPairing m_pairing;
    std::unique_ptr<LanContextRun> m_run;
};

} // namespace zelvan
