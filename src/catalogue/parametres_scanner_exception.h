#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A scanner setting outside its bounds or a bad internal-code prefix.
class ParametresScannerException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
