/*
 * Gives pairing records their outward text form: a fixed lowercase word for a status, and a JSON
 * object for a newly created request.
 */
#include "lan/lan_pairing_records.h"

#include "core/date_iso.h"

namespace zelvan {

QString lanPairingStatusName(LanPairingStatus status) {
    switch (status) {
    case LanPairingStatus::pending:
        return QStringLiteral("pending");
    case LanPairingStatus::approved:
        return QStringLiteral("approved");
    case LanPairingStatus::rejected:
        return QStringLiteral("rejected");
    case LanPairingStatus::expired:
        return QStringLiteral("expired");
    case LanPairingStatus::consumed:
        return QStringLiteral("consumed");
    }
    // Reached only by a value outside the enumeration, which gives a null string. Without a
    // default case, the compiler can still warn about a status added later.
    return {};
}

// The keys keep the order of assignment. The object holds the plain nonce, so it must not be
// logged or stored.
nlohmann::ordered_json LanPairingRequest::toJson() const {
    nlohmann::ordered_json json;
    json["schema"] = "ZELVAN_LAN_PAIRING";
    json["version"] = 1;
    json["pairingId"] = pairingId.toStdString();
    json["nonce"] = nonce.toStdString();
    json["serverId"] = serverId.toStdString();
    json["deviceId"] = deviceId.toStdString();
    json["deviceName"] = deviceName.toStdString();
    json["entrepriseId"] = entrepriseId;
    json["endpoint"] = endpoint.toString().toStdString();
    json["certificateFingerprint"] = certificateFingerprint.toStdString();
    json["expiresAtUtc"] = DateIso::utc(expiresAtUtc).toStdString();
    return json;
}

} // namespace zelvan
