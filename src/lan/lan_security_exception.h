#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refusal of the principal device's security service (identity, pairing, credentials) or of
// its join routes, with the one French sentence the joining device reads.
class LanSecurityException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
