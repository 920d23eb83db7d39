/*
 * Shows the products it was given as a searchable list of cards and closes with the id of the one
 * tapped. The constructor drops unusable products once; from then on each change of the search
 * text only narrows what the model already holds. A tap arrives as a row of the narrowed list, and
 * the model turns that row back into a product.
 */
#include "customers/ui/choix_produit_document_page.h"

#include "catalogue/ui/produits_liste_modele.h"
#include "ui/forms/search_field.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"

#include <QVBoxLayout>
#include <algorithm>

namespace zelvan {

ChoixProduitDocumentPage::ChoixProduitDocumentPage(QList<Produit> produits, QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("customer-document-product-picker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView(820);
    m_liste->setObjectName(QStringLiteral("customer-document-product-list"));
    m_modele = new ProduitsListeModele(this);
    // Only stored, active products can be named by a new line.
    produits.erase(
        std::remove_if(produits.begin(), produits.end(), [](const Produit& p) { return !p.id || !p.actif; }),
        produits.end());
    // The list came in by value, so trimming it and moving it on changes nothing for the caller.
    m_modele->setProduits(std::move(produits));
    m_liste->setModele(m_modele);
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("customer-document-product-search"));
    connect(m_recherche, &SearchField::texteModifie, this, [this] { filtrer(); });
    m_liste->ajouterEntete(m_recherche);
    connect(m_liste, &ModelCardListView::carteActivee, this, &ChoixProduitDocumentPage::choisir);
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    connectRetranslation();
    filtrer();
}

void ChoixProduitDocumentPage::retranslate() {
    m_cadre->setTitle(selon("Produit", "Product"));
    m_recherche->setIndication(selon("Nom ou code du produit", "Product name or code"));
    filtrer();
}

void ChoixProduitDocumentPage::filtrer() {
    // The row count tested next is the number of matches, so the filter has to run first.
    m_modele->appliquerFiltres(m_recherche->text(), FiltreProduit::actifs);
    if (m_modele->rowCount() == 0)
        m_liste->afficherVide(selon("Aucun produit.", "No product."));
    else
        m_liste->afficherElements();
}

void ChoixProduitDocumentPage::choisir(int ligne) {
    if (ligne < 0 || ligne >= m_modele->rowCount())
        return;
    // Reading the id without a test relies on the constructor having removed the products without
    // one.
    terminer(QVariant(*m_modele->produit(ligne).id));
}

} // namespace zelvan
