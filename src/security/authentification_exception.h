#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refused sign-in, password or session operation; its message is shown to the user as is.
class AuthentificationException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
