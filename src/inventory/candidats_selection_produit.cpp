#include "inventory/candidats_selection_produit.h"

#include "core/texte_recherche.h"

#include <QSet>

namespace zelvan {

CandidatsSelectionProduit::CandidatsSelectionProduit(const QList<Produit>& produits,
                                                     const QList<DetailInventaire>& lignes) {
    QSet<qint64> dansLeBrouillon;
    dansLeBrouillon.reserve(lignes.size());
    for (const DetailInventaire& l : lignes)
        dansLeBrouillon.insert(l.produitId);
    m_produits.reserve(produits.size());
    m_noms.reserve(produits.size());
    m_codes.reserve(produits.size());
    for (const Produit& p : produits) {
        if (!p.actif || !p.id || dansLeBrouillon.contains(*p.id))
            continue;
        m_produits << p;
        m_noms << TexteRecherche::plier(p.nom);
        m_codes << TexteRecherche::plier(p.codeBarres);
    }
}

QList<int> CandidatsSelectionProduit::filtrer(const QString& recherche) const {
    const QString cle = TexteRecherche::plier(recherche.trimmed());
    QList<int> rangs;
    rangs.reserve(m_produits.size());
    for (int i = 0; i < m_produits.size(); ++i) {
        if (cle.isEmpty() || m_noms[i].contains(cle) || m_codes[i].contains(cle))
            rangs << i;
    }
    return rangs;
}

} // namespace zelvan
