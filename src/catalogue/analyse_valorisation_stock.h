#pragma once

#include <QList>
#include <QString>

namespace zelvan {

// One valued product: its stock in units (halves kept) at its purchase price.
struct ValorisationProduit {
    QString nom;
    QString categorie;    // "Sans catégorie" when empty
    double stock = 0;     // the half-unit stock divided by 2
    double prixAchat = 0; // 0 when missing, not finite or not above 0
    double valeur = 0;    // stock × prixAchat
};

// The valued products of one category.
struct ValorisationCategorie {
    QString nom;
    int nombreProduits = 0;
    double quantite = 0;
    double valeur = 0;
    double pourcentage = 0; // share of the total value, 0 when the total is not above 0
};

// The stock value of the active products of the context, by product and by category,
// highest value first.
struct AnalyseValorisationStock {
    double valeurTotale = 0;
    int nombreProduits = 0;
    double quantiteTotale = 0;
    QList<ValorisationProduit> produits;
    QList<ValorisationCategorie> categories;
};

} // namespace zelvan
