#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refusal of the register (no open session, an amount or a balance it cannot take);
// its text is the French message the page shows unchanged.
class CaisseException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
