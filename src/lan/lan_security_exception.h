#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refusal of the local network's security: pairing, credential, secure storage of this
// device's pairing. One French message.
class LanSecurityException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
