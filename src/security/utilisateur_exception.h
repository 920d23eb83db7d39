#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refused account operation; the pages show its message unchanged.
class UtilisateurException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
