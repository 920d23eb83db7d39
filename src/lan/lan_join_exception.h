#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A join code, a join exchange or an adoption step failed; the message is the French sentence
// the join page turns into its own text.
class LanJoinException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
