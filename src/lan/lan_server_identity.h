#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan {

// The principal device's one long-lived identity: its public part lives in the server
// database, its private key only in the system's secure storage under `privateKeyReference`.
struct LanServerIdentity {
    QString serverId;
    QString serverName;
    qint64 entrepriseId = 0;
    QString certificatePem;
    // SHA-256 of the certificate's DER bytes, 64 upper-case hexadecimal digits.
    QString certificateFingerprint;
    QString privateKeyReference;
    QDateTime createdAtUtc;
    bool active = false;

    // What any device on the network may read: never the certificate, the key or its reference.
    nlohmann::ordered_json toPublicJson() const;
};

} // namespace zelvan
