#pragma once

#include "catalogue/produit.h"
#include "ui/page.h"

#include <QList>

namespace zelvan {

class ModelCardListView;
class ProduitsListeModele;
class SearchField;
class ZelvanModuleScaffold;

// The product of a customer-document line, picked among the active products the form
// loaded: the search filters the loaded list as it is typed, so that 100 000 products are
// never one long drop-down. Closes with the product's id.
class ChoixProduitDocumentPage : public Page {
    Q_OBJECT
public:
    explicit ChoixProduitDocumentPage(QList<Produit> produits, QWidget* parent = nullptr);

    void choisir(int ligne);
    SearchField* recherche() const { return m_recherche; }
    ModelCardListView* liste() const { return m_liste; }
    ProduitsListeModele* modele() const { return m_modele; }

protected:
    void retranslate() override;

private:
    void filtrer();

    ZelvanModuleScaffold* m_cadre;
    SearchField* m_recherche;
    ModelCardListView* m_liste;
    ProduitsListeModele* m_modele;
};

} // namespace zelvan
