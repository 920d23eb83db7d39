#pragma once

#include "core/zelvan_exception.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvan {

// Why a task of a database worker did not run, or stopped before its end. Told apart from a
// failure of the work itself: a superseded read shows nothing, a maintenance its sentence.
class TacheAbandonneeException : public ZelvanException {
public:
    enum class Raison {
        // Its sender no longer wants it (a newer read took its place).
        Annulee,
        // Its deadline passed before it started or while it ran.
        Expiree,
        // A maintenance of the database (backup, restore, data reset) is under way.
        Maintenance,
    };

    explicit TacheAbandonneeException(Raison raison);

    Raison raison() const { return m_raison; }
    static QString phrase(Raison raison);

private:
    Raison m_raison;
};

// A flag its sender sets to say that a task is no longer wanted. Shared between the sender
// and the worker; setting it stops a running read at its next step.
using AnnulationTache = std::shared_ptr<std::atomic<bool>>;

// One task of a database worker: the work, an optional deadline and an optional
// cancellation. The worker starts no task that was cancelled or whose deadline passed, and
// a statement of a running one stops between two steps once either holds; `nonExecutee`
// then tells the sender why, instead of `travail`.
struct TacheBase {
    using Horloge = std::chrono::steady_clock;

    std::function<void()> travail;
    std::optional<Horloge::time_point> echeance;
    AnnulationTache annulation;
    // Run on the worker (or on the sender's thread, for a refusal at posting) when the work
    // does not run. It must not throw.
    std::function<void(TacheAbandonneeException::Raison)> nonExecutee;

    // Why the task should not run (or go on) now; nothing while it is wanted. No clock is
    // read for a task without a deadline.
    std::optional<TacheAbandonneeException::Raison> abandon() const {
        if (annulation && annulation->load(std::memory_order_relaxed)) {
            return TacheAbandonneeException::Raison::Annulee;
        }
        if (echeance && echeancePassee(*echeance)) {
            return TacheAbandonneeException::Raison::Expiree;
        }
        return std::nullopt;
    }

    // Whether `echeance` has passed, to the precision of the steady clock. Most deadlines are
    // seconds away: a coarse reading of the same clock (never ahead of it, and much cheaper)
    // settles those, and the precise clock is read only within the coarse one's step.
    static bool echeancePassee(Horloge::time_point echeance);
};

} // namespace zelvan
