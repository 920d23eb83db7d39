#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A value whose form is not acceptable (a price with a fraction, a quantity that is not a
// whole number of half units, an aggregate that breaks its contract). The message is an
// upper-case code or a French sentence, as the raiser documents.
class FormatError : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
