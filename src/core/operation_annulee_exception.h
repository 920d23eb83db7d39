#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A read stopped between two statements because its caller no longer wanted the result: no
// failure to show, nothing written.
class OperationAnnuleeException : public ZelvanException {
public:
    OperationAnnuleeException() : ZelvanException(QStringLiteral("Opération annulée.")) {}
};

} // namespace zelvan
