#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refusal of the sale service; its French message is shown by the pages unchanged.
class VenteException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
