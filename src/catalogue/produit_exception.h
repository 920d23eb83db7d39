#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refusal of the product service, with its one French message.
class ProduitException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
