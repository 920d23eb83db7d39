/*
 * Keeps the products a draft can still take and searches them by name or barcode. The constructor
 * fills three lists in step, so one rank names the same product in m_produits, m_noms and m_codes.
 * The searches return such ranks, which mean nothing for another instance.
 */
#include "inventory/candidats_selection_produit.h"

#include "core/texte_recherche.h"

#include <QSet>
#include <numeric>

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
    QString cle;
    // An empty previous key rules out the shortcut, so the candidates are all scanned.
    return affiner(recherche, QString(), {}, &cle);
}

QList<int> CandidatsSelectionProduit::affiner(const QString& recherche, const QString& precedente,
                                              const QList<int>& rangsPrecedents, QString* cle) const {
    *cle = TexteRecherche::plier(recherche.trimmed());
    QList<int> rangs;
    if (cle->isEmpty()) {
        rangs.resize(m_produits.size());
        std::iota(rangs.begin(), rangs.end(), 0);
        return rangs;
    }
    // What a longer key keeps, a shorter one it holds kept too.
    if (!precedente.isEmpty() && cle->contains(precedente)) {
        // Going from "ri" to "riz" tests only the ranks kept for "ri"; going back to "ri" fails
        // the test above and scans everything. `precedente` must be the folded key that gave these
        // ranks.
        for (int i : rangsPrecedents) {
            if (garde(i, *cle))
                rangs << i;
        }
        return rangs;
    }
    for (int i = 0; i < m_produits.size(); ++i) {
        if (garde(i, *cle))
            rangs << i;
    }
    return rangs;
}

} // namespace zelvan
