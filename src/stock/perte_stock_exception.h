#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// Every refusal of a stock loss, with the French sentence the withdrawal page shows.
class PerteStockException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;

    static QString messageEchec() {
        return QStringLiteral("Échec de l’opération. Aucun stock n’a été modifié.");
    }
};

} // namespace zelvan
