#pragma once

#include "catalogue/produit.h"
#include "catalogue/ui/produits_liste_modele.h"
#include "ui/page.h"

#include <QList>

namespace zelvan {

class ModelCardListView;
class SearchField;
class ZelvanModuleScaffold;

// The product a document line is for, picked among the products its form loaded: a search
// over the name and code filters them as it is typed, on the loaded list, so a catalogue of
// 100 000 products is never one long drop-down. Closes with the product's id.
class ChoixProduitPage : public Page {
    Q_OBJECT
public:
    ChoixProduitPage(QList<Produit> produits, FiltreProduit filtre, QWidget* parent = nullptr);

    void choisir(int ligne);
    SearchField* recherche() const { return m_recherche; }
    ModelCardListView* liste() const { return m_liste; }
    ProduitsListeModele* modele() const { return m_modele; }

protected:
    void retranslate() override;

private:
    void filtrer();

    FiltreProduit m_filtre;
    ZelvanModuleScaffold* m_cadre;
    SearchField* m_recherche;
    ModelCardListView* m_liste;
    ProduitsListeModele* m_modele;
};

} // namespace zelvan
