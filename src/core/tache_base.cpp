#include "core/tache_base.h"

namespace zelvan {

TacheAbandonneeException::TacheAbandonneeException(Raison raison)
    : ZelvanException(phrase(raison)), m_raison(raison) {}

QString TacheAbandonneeException::phrase(Raison raison) {
    switch (raison) {
    case Raison::Annulee:
        return QStringLiteral("La lecture a été remplacée par une demande plus récente.");
    case Raison::Expiree:
        return QStringLiteral("L’opération a dépassé le temps qui lui était accordé. Réessayez.");
    case Raison::Maintenance:
        break;
    }
    return QStringLiteral("Une opération de maintenance est en cours. Réessayez dans un instant.");
}

} // namespace zelvan
