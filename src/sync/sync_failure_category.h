#pragma once

#include <QString>

namespace zelvan {

// Why an exchange with the principal device failed; the category decides what happens to
// the events it carried: only the first three are retried automatically.
enum class SyncFailureCategory {
    NetworkTransient,
    ServerUnavailable,
    Timeout,
    Authentication,
    Authorization,
    ContractPermanent,
    BusinessConflict,
    CertificateMismatch,
    DeviceRevoked,
    ServerIdentityMismatch,
};

inline QString nomSyncFailureCategory(SyncFailureCategory categorie) {
    switch (categorie) {
    case SyncFailureCategory::NetworkTransient:
        return QStringLiteral("networkTransient");
    case SyncFailureCategory::ServerUnavailable:
        return QStringLiteral("serverUnavailable");
    case SyncFailureCategory::Timeout:
        return QStringLiteral("timeout");
    case SyncFailureCategory::Authentication:
        return QStringLiteral("authentication");
    case SyncFailureCategory::Authorization:
        return QStringLiteral("authorization");
    case SyncFailureCategory::ContractPermanent:
        return QStringLiteral("contractPermanent");
    case SyncFailureCategory::BusinessConflict:
        return QStringLiteral("businessConflict");
    case SyncFailureCategory::CertificateMismatch:
        return QStringLiteral("certificateMismatch");
    case SyncFailureCategory::DeviceRevoked:
        return QStringLiteral("deviceRevoked");
    case SyncFailureCategory::ServerIdentityMismatch:
        return QStringLiteral("serverIdentityMismatch");
    }
    return QStringLiteral("contractPermanent");
}

// Whether the failure is passing (the network, a busy or absent server, a time-out), so
// that the event is tried again after a delay.
inline bool estReessayable(SyncFailureCategory categorie) {
    return categorie == SyncFailureCategory::NetworkTransient ||
           categorie == SyncFailureCategory::ServerUnavailable || categorie == SyncFailureCategory::Timeout;
}

} // namespace zelvan
