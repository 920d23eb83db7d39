#pragma once

#include "cash/depense.h"
#include "core/zelvan_exception.h"

namespace zelvan {

// A refused expense; its text is the French message the pages show unchanged.
class DepenseException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

// The expense's reference is already stored: an earlier attempt of the same entry went
// through (its commit was kept after a failure the page could not confirm), and nothing more
// is recorded. Carries the stored expense.
class DepenseDejaEnregistreeException : public DepenseException {
public:
    explicit DepenseDejaEnregistreeException(const Depense& depense)
        : DepenseException(QStringLiteral("La dépense %1 est déjà enregistrée.").arg(depense.reference)),
          m_depense(depense) {}

    const Depense& depense() const { return m_depense; }

private:
    Depense m_depense;
};

} // namespace zelvan
