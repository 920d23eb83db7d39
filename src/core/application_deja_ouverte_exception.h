#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// Another running program holds the data folder's lock.
class ApplicationDejaOuverteException : public ZelvanException {
public:
    ApplicationDejaOuverteException()
        : ZelvanException(QStringLiteral("ZelVan Rozududu est déjà ouvert sur cet ordinateur.")) {}
};

} // namespace zelvan
