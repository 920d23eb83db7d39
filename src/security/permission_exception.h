#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A permission code that the catalogue does not hold.
class PermissionException : public ZelvanException {
public:
    static QString messageInexistante() { return QStringLiteral("La permission demandée n’existe pas."); }
    PermissionException() : ZelvanException(messageInexistante()) {}
};

} // namespace zelvan
