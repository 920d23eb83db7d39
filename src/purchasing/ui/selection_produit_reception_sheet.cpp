/*
 * Builds a modal search sheet that lets the user pick one product. The dialog owns a search field,
 * a card list and the model that feeds it, and each change of the text goes through filtrer, which
 * narrows the model and swaps the list for a message when no row is left. Activating a card sends
 * its row to choisir, which stores the product and accepts the dialog. Row numbers refer to the
 * filtered model, so they hold only until the next filter.
 */
#include "purchasing/ui/selection_produit_reception_sheet.h"

#include "catalogue/ui/produits_liste_modele.h"
#include "ui/forms/search_field.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/page.h"
#include "ui/theme/module_theme.h"

#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvan {

// The rows of the picker: the name and whether the product is tracked by lot.
class ProduitsReceptionModele : public ProduitsListeModele {
public:
    using ProduitsListeModele::ProduitsListeModele;

    ContenuCarte contenu(int ligne) const override {
        const Produit& p = produit(ligne);
        ContenuCarte c;
        c.titre = p.nom;
        c.bordure = QColor::fromRgb(ModuleTheme::divider);
        c.lignes << LigneCarte{
            {SegmentCarte{p.suiviLots ? Page::selon("Suivi par lots", "Batch tracked")
                                      : Page::selon("Sans suivi par lots", "Not batch tracked"),
                          QColor::fromRgb(ModuleTheme::onSurfaceVariant),
                          false,
                          false,
                          {}}},
            1,
            10.0};
        c.activable = true;
        return c;
    }
    QPixmap vignette(int) const override { return {}; }
};

SelectionProduitReceptionSheet::SelectionProduitReceptionSheet(const QList<Produit>& produits,
                                                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("reception-selection-produit"));
    setModal(true);
    setWindowTitle(Page::selon("Rechercher", "Search"));
    // Without a parent there is no window to measure, and the dialog keeps its default size. A
    // window of 1000 by 800 gives a sheet of 720 by 600.
    if (parent && parent->window()) {
        // Three quarters of the window high, as a bottom sheet.
        const QSize fenetre = parent->window()->size();
        resize(std::min(fenetre.width(), 720), fenetre.height() * 3 / 4);
    }
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("reception-selection-recherche"));
    m_recherche->setIndication(Page::selon("Nom, code-barres ou GTIN", "Name, barcode or GTIN"));
    v->addWidget(m_recherche);
    m_liste = new ModelCardListView(720);
    m_liste->setObjectName(QStringLiteral("reception-selection-liste"));
    m_modele = new ProduitsReceptionModele(this);
    m_modele->setProduits(produits);
    m_liste->setModele(m_modele);
    v->addWidget(m_liste, 1);
    connect(m_recherche, &SearchField::texteModifie, this, &SelectionProduitReceptionSheet::filtrer);
    connect(m_liste, &ModelCardListView::carteActivee, this, &SelectionProduitReceptionSheet::choisir);
    // Runs the same path as a typed search, so the list or its empty message is set before the
    // sheet is first shown.
    filtrer({});
}

void SelectionProduitReceptionSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_recherche->lineEdit()->setFocus();
}

void SelectionProduitReceptionSheet::filtrer(const QString& texte) {
    m_modele->appliquerFiltres(texte, FiltreProduit::tous);
    if (m_modele->rowCount() == 0) {
        m_liste->afficherVide(Page::selon("Aucun produit trouvé.", "No product found."));
    } else {
        // Brings the cards back after an earlier search had put up the empty message.
        m_liste->afficherElements();
    }
}

QList<Produit> SelectionProduitReceptionSheet::produitsAffiches() const {
    return m_modele->produitsAffiches();
}

void SelectionProduitReceptionSheet::choisir(int ligne) {
    // A row outside the filtered model leaves the sheet open and the choice unset.
    if (ligne < 0 || ligne >= m_modele->rowCount()) {
        return;
    }
    // Stored before accept(), so whoever reacts to the closing already finds the product. A
    // cancelled sheet leaves the optional empty.
    m_choisi = m_modele->produit(ligne);
    accept();
}

} // namespace zelvan
