#pragma once

#include "lan/lan_pairing_records.h"
#include "lan/lan_server_identity.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

namespace zelvan {

class DatabaseExecutor;
class Horloge;
class LanServerDatabaseHelper;
class SecretStore;
class SecureRandom;

// The principal device's security: its identity and certificate, the pairing of joining
// devices and the credentials they present. The server keeps only hashes of the secrets it
// hands out or receives (nonce, claim secret, credential) and never a private key in a table.
// Every call is synchronous and runs on the server database's worker.
class LanSecurityService {
public:
    static constexpr qint64 pairingLifetimeSeconds = 300;

    LanSecurityService(LanServerDatabaseHelper& database, SecretStore& secretStore, const Horloge& clock,
                       SecureRandom& random);

    // Identity and TLS.
    LanServerIdentity initializeIdentity(qint64 entrepriseId, const QString& serverName,
                                         const QStringList& hosts);
    std::optional<LanServerIdentity> loadIdentity();
    // The server side of TLS: the stored certificate and the key read from the secure storage,
    // no trusted roots.
    QSslConfiguration createSecurityContext();
    // "zelvan.lan.server-key.<serverId>".
    static QString privateKeyStorageKey(const QString& serverId);

    // Pairing.
    LanPairingRequest createPairingRequest(const QString& deviceId, const QUrl& endpoint,
                                           qint64 entrepriseId);
    // Claims the request for the device that made `claimSecret`; gives the confirmation code.
    // Repeating the very same claim succeeds without writing again.
    QString claimPairing(const QString& deviceId, const QString& deviceName, const QString& nonce,
                         const QString& pairingId, const QString& claimSecret);
    void approvePairing(const QSet<qint64>& establishmentIds, const QString& pairingId);
    void rejectPairing(const QString& pairingId);
    LanDeviceCredential completePairing(const QString& nonce, const QString& pairingId,
                                        const QString& claimSecret);
    std::optional<LanPendingPairing> pairingStatus(const QString& pairingId);
    LanPendingPairing pairingStatusWithNonce(const QString& nonce, const QString& pairingId,
                                             const QString& claimSecret);
    // The claimed requests that wait for a decision, the soonest to expire first.
    QList<LanPendingPairing> listPendingPairings();

    // Credentials.
    LanDeviceCredential provisionHostCredential(const QString& deviceId, qint64 entrepriseId,
                                                const QSet<qint64>& establishmentIds);
    LanAuthenticatedDevice authenticate(const QString& deviceId, qint64 entrepriseId, qint64 etablissementId,
                                        const QString& credential);
    // Takes a device's access away: its row becomes "revoked" and every credential of it stops
    // authenticating. Revoking a device that is already revoked changes nothing.
    void revokeDevice(const QString& deviceId, qint64 entrepriseId);

    // Called one after another, in the order they were added, after a claim was written.
    int addPairingChangeListener(std::function<void()> listener);
    void removePairingChangeListener(int listenerId);

    // SHA-256 of the UTF-8 texts of the nonce then the claim secret; the first four bytes as an
    // unsigned big-endian integer modulo 10^6, written with six digits. Both devices compute it.
    static QString confirmationCode(const QString& nonce, const QString& claimSecret);
    // SHA-256 of the text's UTF-8 bytes in base64url without "=": 43 characters.
    static QString hash(const QString& text);

private:
    struct PairingRow;

    QString randomToken(int bytes);
    quint32 randomSerial();
    qint64 nowMicros() const;
    QString nowText() const;
    std::optional<PairingRow> readPairing(DatabaseExecutor& db, const QString& pairingId,
                                          const std::optional<QString>& nonceHash);
    LanPairingStatus statusOf(const PairingRow& row) const;
    LanPendingPairing pendingOf(DatabaseExecutor& db, const PairingRow& row) const;
    void requirePairingUsable(const PairingRow& row) const;
    void requireClaimSecret(const PairingRow& row, const QString& claimSecret) const;
    void audit(DatabaseExecutor& db, const QString& eventType, const QString& deviceId, qint64 entrepriseId);
    void notifyPairingListeners();
    std::pair<QString, QString> drawCredential();
    void replaceCredential(DatabaseExecutor& db, const QString& deviceId, qint64 entrepriseId,
                           const QString& credentialId, const QString& credential, const QString& now);
    QList<qint64> establishmentsOf(DatabaseExecutor& db, const QString& deviceId, qint64 entrepriseId);

    LanServerDatabaseHelper& m_database;
    SecretStore& m_secretStore;
    const Horloge& m_clock;
    SecureRandom& m_random;

    QMutex m_listenersMutex;
    int m_nextListenerId = 1;
    QList<std::pair<int, std::function<void()>>> m_listeners;
};

} // namespace zelvan
