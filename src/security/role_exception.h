#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refused role operation: "Entreprise incompatible.", "Rôle invalide ou entreprise
// incompatible." or "Un rôle système est protégé.".
class RoleException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
