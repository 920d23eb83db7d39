/*
 * Builds the text of a join code from the stored server identity and an open pairing request.
 */
#include "lan/lan_join_qr_service.h"

#include "lan/lan_join_contract.h"
#include "lan/lan_join_exception.h"
#include "lan/lan_security_service.h"

namespace zelvan {

QString LanJoinQrService::createPayload(const LanPairingRequest& pairingRequest) {
    const auto identity = m_security.loadIdentity();
    const auto statut = m_security.pairingStatus(pairingRequest.pairingId);
    // The status is read again by pairing id. A missing identity, an unknown pairing and any
    // status but pending end in the same refusal.
    if (!identity || !statut || statut->status != LanPairingStatus::pending)
        throw LanJoinException(QStringLiteral("Ce pairing ne peut plus être utilisé."));
    LanJoinContract contrat;
    contrat.serverId = identity->serverId;
    contrat.serverName = identity->serverName;
    contrat.entrepriseId = pairingRequest.entrepriseId;
    contrat.endpoint = pairingRequest.endpoint;
    // The endpoint's own port wins; 443 applies when it names none.
    contrat.port = pairingRequest.endpoint.port(443);
    contrat.certificateFingerprint = pairingRequest.certificateFingerprint;
    contrat.pairingId = pairingRequest.pairingId;
    contrat.nonce = pairingRequest.nonce;
    contrat.expiresAtUtc = pairingRequest.expiresAtUtc.toUTC();
    return contrat.encode();
}

} // namespace zelvan
