#pragma once

#include "catalogue/produit.h"

#include <QDialog>
#include <QList>
#include <optional>

namespace zelvan {

class ModelCardListView;
class ProduitsReceptionModele;
class SearchField;

// The product picker of the quick receipt: a search over the names and the products' own
// codes of the products it is given (active and inactive alike), in their order; a tap on a
// product closes it with that product.
class SelectionProduitReceptionSheet : public QDialog {
    Q_OBJECT
public:
    SelectionProduitReceptionSheet(const QList<Produit>& produits, QWidget* parent = nullptr);

    void filtrer(const QString& texte);
    void choisir(int ligne);
    const std::optional<Produit>& produitChoisi() const { return m_choisi; }
    QList<Produit> produitsAffiches() const;
    SearchField* recherche() const { return m_recherche; }
    ModelCardListView* liste() const { return m_liste; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SearchField* m_recherche;
    ModelCardListView* m_liste;
    ProduitsReceptionModele* m_modele;
    std::optional<Produit> m_choisi;
};

} // namespace zelvan
