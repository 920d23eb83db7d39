#pragma once

#include "catalogue/ligne_etiquette_produit.h"
#include "catalogue/produit.h"

#include <QString>
#include <optional>

namespace zelvan {

// One proposed label line of a purchase, a goods receipt or a single product: the product as
// read again, the code chosen for its label, the quantity of the document line and the number
// of labels proposed for it. A value; `copyWith` gives another selection.
class LigneEtiquetteDepuisDocument {
public:
    struct Champs {
        Produit produit;
        std::optional<QString> code;
        std::optional<QString> typeCode;
        double quantiteSource = 0;
        int quantiteProposee = 1;
        bool selectionne = false;
        // Why the line cannot be printed: empty with a code, else "Aucun code actif".
        QString motif;
    };

    LigneEtiquetteDepuisDocument() = default;
    explicit LigneEtiquetteDepuisDocument(Champs champs) : m_champs(std::move(champs)) {}

    const Produit& produit() const { return m_champs.produit; }
    const std::optional<QString>& code() const { return m_champs.code; }
    const std::optional<QString>& typeCode() const { return m_champs.typeCode; }
    double quantiteSource() const { return m_champs.quantiteSource; }
    int quantiteProposee() const { return m_champs.quantiteProposee; }
    bool selectionne() const { return m_champs.selectionne; }
    const QString& motif() const { return m_champs.motif; }

    // A code that is not blank once trimmed, with its type.
    bool codeDisponible() const;
    // The label line with `quantite` copies (the proposed number when absent). Throws a
    // StateError without a usable code, or with a quantity outside 1 to 10 000; both
    // messages are French whatever the language, as the label outputs' are.
    LigneEtiquetteProduit versLigne(std::optional<int> quantite = std::nullopt) const;
    LigneEtiquetteDepuisDocument copyWith(bool selectionne) const;

private:
    Champs m_champs;
};

} // namespace zelvan
