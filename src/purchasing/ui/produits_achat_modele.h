#pragma once

#include "catalogue/ui/produits_liste_modele.h"

#include <QIcon>

namespace zelvan {

// The products a purchase picks from: the product list's model (its keys folded once per
// load, no widget per product), each row written as the purchase pages show it, with one
// add button.
class ProduitsAchatModele : public ProduitsListeModele {
    Q_OBJECT
public:
    explicit ProduitsAchatModele(QObject* parent = nullptr);

    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int) const override { return {}; }

    static QString idAjouter() { return QStringLiteral("ajouter"); }
    // "<categorie> · Stock 12.0 · 1500 FCFA".
    static QString detail(const Produit& produit);

private:
    QIcon m_iconeAjouter;
};

} // namespace zelvan
