#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace zelvan {

// The names are what the status route sends.
enum class LanPairingStatus { pending, approved, rejected, expired, consumed };

QString lanPairingStatusName(LanPairingStatus status);

// A pairing request as it is created, the only moment its plain nonce exists on the server: it
// goes into the join code and nowhere else.
struct LanPairingRequest {
    QString pairingId;
    QString nonce;
    QString serverId;
    QString deviceId;
    QString deviceName;
    qint64 entrepriseId = 0;
    QUrl endpoint;
    QString certificateFingerprint;
    QDateTime expiresAtUtc;

    nlohmann::ordered_json toJson() const;
};

// What the host's pairing page shows of a request.
struct LanPendingPairing {
    QString pairingId;
    QString deviceId;
    QString deviceName;
    qint64 entrepriseId = 0;
    QDateTime expiresAtUtc;
    LanPairingStatus status = LanPairingStatus::pending;
    // The six digits both screens show once the request is claimed; empty before.
    QString confirmationCode;
    // The claiming device id already holds an active credential: approving replaces its access.
    bool deviceAlreadyPaired = false;
};

// A device credential as it is handed out, the only moment its plain form exists on the server.
struct LanDeviceCredential {
    QString credentialId;
    QString credential;
    QString serverId;
    QString deviceId;
    qint64 entrepriseId = 0;
    QList<qint64> establishmentIds; // ascending
    QDateTime createdAtUtc;
};

// The device a presented credential belongs to, with the establishments it may use.
struct LanAuthenticatedDevice {
    QString deviceId;
    qint64 entrepriseId = 0;
    QSet<qint64> establishmentIds;
};

} // namespace zelvan
