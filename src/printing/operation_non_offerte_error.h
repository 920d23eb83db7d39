#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// An operation this system declares but never offers (reading printer bytes back).
class OperationNonOfferteError : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
