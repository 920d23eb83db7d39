#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// Every refusal of the inventory code; the pages show its French message unchanged.
class InventaireException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
