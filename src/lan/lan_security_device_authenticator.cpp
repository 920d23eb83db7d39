/*
 * Turns a device's credential into a grant on the synchronisation gateway, without blocking the
 * caller. The check is posted to the server database's worker and its outcome comes back through a
 * promise: the future ends normally once the token is registered, or carries the exception that
 * was thrown. Both steps run in one job, so a credential that fails authentication is not
 * registered.
 */
#include "lan/lan_security_device_authenticator.h"

#include "core/database_worker.h"
#include "lan/lan_security_service.h"

#include <QPromise>
#include <algorithm>
#include <memory>

namespace zelvan {

LanSecurityDeviceAuthenticator::LanSecurityDeviceAuthenticator(
    LanSecurityService& security, DatabaseWorker& serverWorker,
    PersistentSynchronisationRemoteGateway& gateway, QMap<qint64, QString> etablissementUuids,
    QString hostDeviceId)
    : m_security(security), m_worker(serverWorker), m_gateway(gateway),
      m_etablissementUuids(std::move(etablissementUuids)), m_hostDeviceId(std::move(hostDeviceId)) {}

QFuture<void> LanSecurityDeviceAuthenticator::authorise(const QString& credential, const QString& deviceId,
                                                        qint64 entrepriseId, qint64 etablissementId) {
    // QPromise can only be moved; sharing it keeps the lambda copyable and the promise alive after
    // this method returns.
    auto promesse = std::make_shared<QPromise<void>>();
    promesse->start();
    QFuture<void> future = promesse->future();
    // The worker's refusal (a maintenance holds it) reaches the caller as a throw, which the
    // handler answers as a refused authorisation.
    m_worker.poster([this, promesse, credential, deviceId, entrepriseId, etablissementId] {
        try {
            const LanAuthenticatedDevice device =
                m_security.authenticate(deviceId, entrepriseId, etablissementId, credential);
            QList<qint64> etablissements(device.establishmentIds.cbegin(), device.establishmentIds.cend());
            std::sort(etablissements.begin(), etablissements.end());
            m_gateway.registerToken(credential, etablissements, device.entrepriseId, m_etablissementUuids,
                                    etablissementId,
                                    !m_hostDeviceId.isEmpty() && device.deviceId == m_hostDeviceId);
        } catch (...) {
            promesse->setException(std::current_exception());
        }
        // Reached after success and failure alike, since an unfinished future would leave its
        // waiters blocked.
        promesse->finish();
    });
    return future;
}

} // namespace zelvan
