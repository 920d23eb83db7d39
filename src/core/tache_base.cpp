#include "core/tache_base.h"

#if defined(__linux__)
#include <time.h>
#endif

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

namespace {
#if defined(__linux__)
// The coarse clock's step (the kernel's tick), doubled for safety; zero when the coarse clock
// is not there, which leaves every decision to the precise clock.
TacheBase::Horloge::duration pasHorlogeGrossiere() {
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) != 0) {
        return TacheBase::Horloge::duration::zero();
    }
    return 2 * std::chrono::duration_cast<TacheBase::Horloge::duration>(
                   std::chrono::seconds(resolution.tv_sec) + std::chrono::nanoseconds(resolution.tv_nsec));
}
#endif
} // namespace

bool TacheBase::echeancePassee(Horloge::time_point echeance) {
#if defined(__linux__)
    // The steady clock is the monotonic one; the coarse monotonic clock is the same time as of
    // the last tick, so it is never ahead of it.
    static const Horloge::duration pas = pasHorlogeGrossiere();
    if (pas > Horloge::duration::zero()) {
        timespec grossier{};
        if (clock_gettime(CLOCK_MONOTONIC_COARSE, &grossier) == 0) {
            const Horloge::time_point approche(std::chrono::duration_cast<Horloge::duration>(
                std::chrono::seconds(grossier.tv_sec) + std::chrono::nanoseconds(grossier.tv_nsec)));
            if (approche >= echeance) {
                return true;
            }
            if (echeance - approche > pas) {
                return false;
            }
        }
    }
#endif
    return Horloge::now() >= echeance;
}

} // namespace zelvan
