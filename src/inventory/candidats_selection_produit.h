#pragma once

#include "catalogue/produit.h"
#include "inventory/detail_inventaire.h"

#include <QList>
#include <QStringList>

namespace zelvan {

// The products the picker of a draft offers: the active ones not in the draft yet, found by
// a hash set of the draft's product ids. Each name and barcode is folded (accents removed,
// lower case) once when the candidates are built, so that a keystroke is a plain scan.
class CandidatsSelectionProduit {
public:
    CandidatsSelectionProduit() = default;
    CandidatsSelectionProduit(const QList<Produit>& produits, const QList<DetailInventaire>& lignes);

    // The ranks of the candidates whose name or barcode holds the folded `recherche`, in
    // their order; every candidate for a blank search.
    QList<int> filtrer(const QString& recherche) const;
    const QList<Produit>& produits() const { return m_produits; }
    qsizetype taille() const { return m_produits.size(); }

private:
    QList<Produit> m_produits;
    QStringList m_noms;
    QStringList m_codes;
};

} // namespace zelvan
