#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refusal of the join code, of a join exchange or of an adoption step, with its French sentence.
class LanJoinException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
