#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refusal of the sale service; its French message is shown by the pages unchanged.
class VenteException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

// A recording whose reference is already stored: an earlier attempt went through (a retry
// after a failure reported at the commit, a second activation). Nothing was changed.
class VenteDejaEnregistreeException : public VenteException {
public:
    VenteDejaEnregistreeException(const QString& reference, qint64 venteId)
        : VenteException(QStringLiteral("Vente %1 déjà enregistrée.").arg(reference)), m_reference(reference),
          m_venteId(venteId) {}

    const QString& reference() const { return m_reference; }
    qint64 venteId() const { return m_venteId; }

private:
    QString m_reference;
    qint64 m_venteId;
};

// A cart line whose sale price is no longer the stored one: the cart was filled before a
// price change, or its price was altered. The checkout refreshes the line from the product.
class PrixModifieException : public VenteException {
public:
    PrixModifieException(qint64 produitId, const QString& nom, double ancien, double nouveau)
        : VenteException(QStringLiteral("Le prix de %1 a changé : %2 → %3. Vérifiez le panier.")
                             .arg(nom, QString::number(ancien, 'f', 0), QString::number(nouveau, 'f', 0))),
          m_produitId(produitId), m_nouveauPrix(nouveau) {}

    qint64 produitId() const { return m_produitId; }
    double nouveauPrix() const { return m_nouveauPrix; }

private:
    qint64 m_produitId;
    double m_nouveauPrix;
};

} // namespace zelvan
