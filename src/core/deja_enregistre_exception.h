#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A payment whose key (fixed by the page before its first attempt) is already stored: an
// earlier attempt went through, perhaps after a failure the page could not confirm. Nothing
// more is written; the stored row is the answer.
template <typename Enregistrement> class PaiementDejaEnregistreException : public ZelvanException {
public:
    explicit PaiementDejaEnregistreException(Enregistrement enregistre)
        : ZelvanException(message()), m_enregistre(std::move(enregistre)) {}

    const Enregistrement& enregistre() const { return m_enregistre; }

    static QString message() { return QStringLiteral("Ce paiement est déjà enregistré."); }
    static QString messageAnglais() { return QStringLiteral("This payment is already recorded."); }

private:
    Enregistrement m_enregistre;
};

} // namespace zelvan
