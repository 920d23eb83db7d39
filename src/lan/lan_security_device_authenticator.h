#pragma once

#include "sync_server/persistent_synchronisation_remote_gateway.h"
#include "sync_server/sync_http_handler.h"

#include <QMap>
#include <QString>

namespace zelvan {

class DatabaseWorker;
class LanSecurityService;

// The principal device's check of a request's device credential: the security service
// authenticates it against the server database (on that database's worker, where the service
// runs), then the credential's grant is registered with the server logic, so that every
// operation of the request sees the device's establishments of this very moment (a
// revocation or a change of rights counts from the next request on). The principal device's
// own credential is the host credential: the only one that may author user accounts.
class LanSecurityDeviceAuthenticator final : public LanDeviceAuthenticator {
public:
    // `etablissementUuids`: every establishment of the active enterprise by id, read once when
    // the server starts. `hostDeviceId`: the principal device's own device id.
    LanSecurityDeviceAuthenticator(LanSecurityService& security, DatabaseWorker& serverWorker,
                                   PersistentSynchronisationRemoteGateway& gateway,
                                   QMap<qint64, QString> etablissementUuids, QString hostDeviceId);

    // Fails with the security service's refusal (unknown, revoked or foreign credential, an
    // establishment outside the device's) and registers nothing then.
    QFuture<void> authorise(const QString& credential, const QString& deviceId, qint64 entrepriseId,
                            qint64 etablissementId) override;

private:
    LanSecurityService& m_security;
    DatabaseWorker& m_worker;
    PersistentSynchronisationRemoteGateway& m_gateway;
    const QMap<qint64, QString> m_etablissementUuids;
    const QString m_hostDeviceId;
};

} // namespace zelvan
