#pragma once

#include "purchasing/ligne_panier_achat.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zelvan {

// The reference a purchase page fixes when the buyer confirms a cart, kept across the
// attempts of that same cart: a retry after a failure the page could not confirm names the
// purchase already stored, which the service then refuses to record a second time. Any
// change of the cart, the supplier or the mode is another purchase, with a new reference.
class TentativeAchat {
public:
    // The reference of the cart given, the kept one when nothing changed since the last
    // attempt, else one from `nouvelle`.
    QString referencePour(std::optional<qint64> fournisseurId, const std::optional<QString>& modePaiement,
                          const QList<LignePanierAchat>& lignes, const std::function<QString()>& nouvelle);
    // After a purchase is stored: the next cart is a new purchase.
    void oublier() { m_reference.clear(); }
    bool enCours() const { return !m_reference.isEmpty(); }

    static bool memesLignes(const QList<LignePanierAchat>& a, const QList<LignePanierAchat>& b);

private:
    QString m_reference;
    std::optional<qint64> m_fournisseurId;
    std::optional<QString> m_modePaiement;
    QList<LignePanierAchat> m_lignes;
};

} // namespace zelvan
