#pragma once

#include "platform/lan_discovery_backend.h"

namespace zelvan {

// DNS service discovery through the Windows DNS-SD API (DnsServiceRegister, DnsServiceBrowse
// and DnsServiceResolve). Built on Windows only.
class WindowsLanDiscoveryBackend final : public LanDiscoveryBackend {
public:
    std::unique_ptr<LanDiscoveryRegistration> publish(const LanServiceRegistration& registration) override;
    std::unique_ptr<LanDiscoveryBrowse> browse(const QString& type) override;
};

} // namespace zelvan
