#pragma once

#include "lan/lan_context_catalog.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

// This device's pairing with one principal device, as kept in the secure storage. Immutable:
// `copyWith` makes the changed copies.
struct LanClientPairing {
    QString serverId;
    QString endpoint;
    QString certificateFingerprint;
    // The secure-storage key of the credential: "zelvan.lan.client-credential.<credentialId>".
    QString credentialReference;
    QString deviceId;
    qint64 entrepriseId = 0;
    // Distinct, ascending.
    QList<qint64> establishmentIds;
    QDateTime pairedAtUtc;
    std::optional<LanContextCatalog> contextCatalog;

    // The keys "serverId", "endpoint", "certificateFingerprint", "credentialReference",
    // "deviceId", "entrepriseId", "establishmentIds" (ascending), "pairedAtUtc" (UTC, "Z"),
    // then "contextCatalog" only when there is one.
    QString toJson() const;
    // Throws FormatError for a text that is not such an object, LanJoinException for an
    // unsound catalogue.
    static LanClientPairing fromJson(const QString& texte);

    // A value not given keeps the old one, so a catalogue cannot be removed this way.
    LanClientPairing copyWith(const std::optional<QString>& endpoint = std::nullopt,
                              const std::optional<LanContextCatalog>& contextCatalog = std::nullopt) const;

    bool operator==(const LanClientPairing&) const = default;
};

} // namespace zelvan
