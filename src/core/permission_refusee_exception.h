#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// The refusal of an operation whose permission code the signed-in user does not hold;
// its message never varies.
class PermissionRefuseeException : public ZelvanException {
public:
    static QString messageRefus() {
        return QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action.");
    }
    PermissionRefuseeException() : ZelvanException(messageRefus()) {}
};

} // namespace zelvan
