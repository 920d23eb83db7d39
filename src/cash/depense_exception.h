#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refused expense; its text is the French message the pages show unchanged.
class DepenseException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
