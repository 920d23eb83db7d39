/*
 * Lets the user pick one product from a list already in memory. The constructor drops products
 * without an id and gives the rest to the model; each change of the search text filters that model
 * again, and activating a card closes the page with the product's id.
 */
#include "purchase_documents/ui/choix_produit_page.h"

#include "ui/forms/search_field.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"

#include <QVBoxLayout>
#include <algorithm>

namespace zelvan {

ChoixProduitPage::ChoixProduitPage(QList<Produit> produits, FiltreProduit filtre, QWidget* parent)
    : Page(parent), m_filtre(filtre) {
    setObjectName(QStringLiteral("document-product-picker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView(820);
    m_liste->setObjectName(QStringLiteral("document-product-picker-list"));
    m_modele = new ProduitsListeModele(this);
    // Only products already stored can be named by a line.
    produits.erase(std::remove_if(produits.begin(), produits.end(), [](const Produit& p) { return !p.id; }),
                   produits.end());
    m_modele->setProduits(std::move(produits));
    m_liste->setModele(m_modele);
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("document-product-picker-search"));
    connect(m_recherche, &SearchField::texteModifie, this, [this] { filtrer(); });
    m_liste->ajouterEntete(m_recherche);
    connect(m_liste, &ModelCardListView::carteActivee, this, &ChoixProduitPage::choisir);
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    connectRetranslation();
    filtrer();
}

void ChoixProduitPage::retranslate() {
    m_cadre->setTitle(selon("Choisir un produit", "Choose a product"));
    m_recherche->setIndication(selon("Nom ou code du produit", "Product name or code"));
    filtrer();
}

// Applies the typed text together with the filter fixed at construction, then switches between the
// list and its empty message. A language change also comes through here, so that message is
// rewritten.
void ChoixProduitPage::filtrer() {
    m_modele->appliquerFiltres(m_recherche->text(), m_filtre);
    if (m_modele->rowCount() == 0)
        m_liste->afficherVide(selon("Aucun produit.", "No product."));
    else
        m_liste->afficherElements();
}

// `ligne` is a row of the filtered model, not a position in the list given to the constructor.
void ChoixProduitPage::choisir(int ligne) {
    if (ligne < 0 || ligne >= m_modele->rowCount())
        return;
    terminer(QVariant(*m_modele->produit(ligne).id));
}

} // namespace zelvan
