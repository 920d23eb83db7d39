#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

// What the joining device reads from a join code: where the principal device answers, the
// certificate it must present and the pairing request to claim.
struct LanJoinContract {
    QString serverId;
    qint64 entrepriseId = 0;
    QString endpoint;
    QString certificateFingerprint;
    QString pairingId;
    QString nonce;
};

// Where a pairing request stands on the principal device.
enum class LanPairingStatus { pending, approved, rejected, expired, consumed };

// The names of the wire; none for any other text.
std::optional<LanPairingStatus> lanPairingStatusFromName(const QString& nom);
QString lanPairingStatusName(LanPairingStatus statut);

// The device credential the principal device issues once a request is approved. `credential`
// is a secret: it goes to the secure storage and to the bearer header, nowhere else.
struct LanDeviceCredential {
    QString credentialId;
    QString credential;
    QString serverId;
    QString deviceId;
    qint64 entrepriseId = 0;
    // Distinct ids, in the order the principal device listed them.
    QList<qint64> establishmentIds;
    QDateTime createdAtUtc;
};

} // namespace zelvan
