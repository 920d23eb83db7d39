#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A sale's document that cannot be made or handed on; carries the user's message.
class DocumentVenteException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
