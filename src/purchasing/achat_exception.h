#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refusal of the purchase service; its French message is shown by the pages unchanged.
class AchatException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
