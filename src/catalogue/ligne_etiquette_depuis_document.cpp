/*
 * Turns a proposed document line into a printable label line, refusing one without a usable code,
 * and copies a proposal with another selection.
 */
#include "catalogue/ligne_etiquette_depuis_document.h"

#include "core/zelvan_exception.h"

namespace zelvan {

bool LigneEtiquetteDepuisDocument::codeDisponible() const {
    return m_champs.code && !m_champs.code->trimmed().isEmpty() && m_champs.typeCode.has_value();
}

LigneEtiquetteProduit LigneEtiquetteDepuisDocument::versLigne(std::optional<int> quantite) const {
    // This check must come first: it guarantees that both optionals dereferenced in the return
    // hold a value.
    if (!codeDisponible()) {
        throw StateError(m_champs.produit.nom + QStringLiteral(" ne possède aucun code actif."));
    }
    // An explicit 0 counts as present, so it is refused below rather than replaced by the proposed
    // number.
    const int n = quantite.value_or(m_champs.quantiteProposee);
    if (n < 1 || n > 10000) {
        throw StateError(QStringLiteral("La quantité d’étiquettes doit être comprise entre 1 et 10 000."));
    }
    return LigneEtiquetteProduit{m_champs.produit, *m_champs.code, *m_champs.typeCode, n};
}

LigneEtiquetteDepuisDocument LigneEtiquetteDepuisDocument::copyWith(bool selectionne) const {
    Champs c = m_champs;
    c.selectionne = selectionne;
    return LigneEtiquetteDepuisDocument(std::move(c));
}

} // namespace zelvan
