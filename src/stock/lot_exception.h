#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// The failure of every lot operation; its French message is shown unchanged.
class LotException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
