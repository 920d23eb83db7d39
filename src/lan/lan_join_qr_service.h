#pragma once

#include "lan/lan_pairing_records.h"

#include <QString>

namespace zelvan {

class LanSecurityService;

// Turns an open pairing request into the join code the host's pairing page shows.
class LanJoinQrService {
public:
    explicit LanJoinQrService(LanSecurityService& securityService) : m_security(securityService) {}

    // Throws LanJoinException "Ce pairing ne peut plus être utilisé." unless the request still waits.
    QString createPayload(const LanPairingRequest& pairingRequest);

private:
    LanSecurityService& m_security;
};

} // namespace zelvan
