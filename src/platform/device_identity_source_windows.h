#pragma once

#include "platform/device_identity_source.h"

namespace zelvan {

// The SMBIOS UUID through WMI ("SELECT UUID FROM Win32_ComputerSystemProduct"), asked again at
// every call on the calling thread, COM initialised and released around the query. Built on
// Windows only.
class DeviceIdentitySourceWindows final : public DeviceIdentitySource {
public:
    QList<IdentiteMaterielleBrute> candidats() override;
};

} // namespace zelvan
