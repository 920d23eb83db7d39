#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A value outside the range an operation allows, such as a quantity taken below zero;
// the message is an upper-case code.
class RangeError : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
