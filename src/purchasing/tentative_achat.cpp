/*
 * Decides whether a confirmed cart is a retry or a new purchase, by comparing it with the cart
 * remembered beside the last reference.
 */
#include "purchasing/tentative_achat.h"

namespace zelvan {

// Lines are compared by position, so the same lines in another order count as a different cart.
// The size check keeps b[i] in range.
bool TentativeAchat::memesLignes(const QList<LignePanierAchat>& a, const QList<LignePanierAchat>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const LignePanierAchat& x = a[i];
        const LignePanierAchat& y = b[i];
        if (x.produit.id != y.produit.id || x.quantiteX2.valeurX2 != y.quantiteX2.valeurX2 ||
            x.prixAchatUnitaire != y.prixAchatUnitaire || x.prixVente != y.prixVente ||
            x.prixVenteModifie != y.prixVenteModifie || x.numeroLot != y.numeroLot ||
            x.dateFabricationLot != y.dateFabricationLot || x.datePeremptionLot != y.datePeremptionLot)
            return false;
    }
    return true;
}

QString TentativeAchat::referencePour(std::optional<qint64> fournisseurId,
                                      const std::optional<QString>& modePaiement,
                                      const QList<LignePanierAchat>& lignes,
                                      const std::function<QString()>& nouvelle) {
    // With quantity valeurX2 at 4, a retry keeps the reference; at 6 it gets a new one.
    if (m_reference.isEmpty() || m_fournisseurId != fournisseurId || m_modePaiement != modePaiement ||
        !memesLignes(m_lignes, lignes)) {
        // Called first: if it throws, the old reference and its cart stay paired.
        m_reference = nouvelle();
        m_fournisseurId = fournisseurId;
        m_modePaiement = modePaiement;
        m_lignes = lignes;
    }
    return m_reference;
}

} // namespace zelvan
