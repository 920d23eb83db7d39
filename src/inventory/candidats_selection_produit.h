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
    // A search as it is typed: the folded key of `recherche` in `cle`, and the ranks it keeps.
    // When that key holds the previous one (`precedente`, whose ranks are `rangsPrecedents`),
    // only those ranks are looked at again: a keystroke that narrows the search scans what the
    // last one kept, not every candidate.
    QList<int> affiner(const QString& recherche, const QString& precedente, const QList<int>& rangsPrecedents,
                       QString* cle) const;
    const QList<Produit>& produits() const { return m_produits; }
    qsizetype taille() const { return m_produits.size(); }

private:
    bool garde(int rang, const QString& cle) const {
        return m_noms[rang].contains(cle) || m_codes[rang].contains(cle);
    }

    QList<Produit> m_produits;
    QStringList m_noms;
    QStringList m_codes;
};

} // namespace zelvan
