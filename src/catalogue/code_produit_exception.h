#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// The failure of every code rule and code operation; pages show its message unchanged.
class CodeProduitException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
