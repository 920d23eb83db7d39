/*
 * Builds the JSON form of an identity for other devices, leaving out the PEM certificate and the
 * key reference and taking its date text from DateIso::utc.
 */
#include "lan/lan_server_identity.h"

#include "core/date_iso.h"

namespace zelvan {

nlohmann::ordered_json LanServerIdentity::toPublicJson() const {
    nlohmann::ordered_json json;
    json["serverId"] = serverId.toStdString();
    json["serverName"] = serverName.toStdString();
    json["entrepriseId"] = entrepriseId;
    json["certificateFingerprint"] = certificateFingerprint.toStdString();
    json["createdAtUtc"] = DateIso::utc(createdAtUtc).toStdString();
    json["active"] = active;
    return json;
}

} // namespace zelvan
