#pragma once

#include "catalogue/produit.h"
#include "platform/images_produits.h"
#include "sales/ui/produits_caisse_modele.h"

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace zelvan {

class ChargeurVignettes;
class CircularProgress;
class EtatVideProduits;
class ProduitsCaisseModele;
class SearchField;
class TileGridView;

// The product half of the checkout: the title with the number of products shown, the search
// field with its scan button, and the products as tiles (or a progress indicator while they
// load, or the empty state when none matches). The tiles are painted by a grid over a model
// that filters the products itself, so that a keystroke over a large catalogue stays quick.
// A tile's activation hands its product to `onAjouter`; nothing here changes the cart.
class CaisseProProduitsPanel : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString&)> onRecherche;
        std::function<void()> onScanner;
        std::function<void(const Produit&)> onAjouter;
        // Enter in the search field over no product, with a text that reads as a code (no
        // blank, at least one digit): what a keyboard-wedge reader types into the field.
        std::function<void(const QString&)> onCodeSaisi;
    };

    CaisseProProduitsPanel(ImagesProduits images, Actions actions, QWidget* parent = nullptr);

    // Every product of the establishment, loaded; all are shown and the search starts empty.
    void setProduits(ProduitsCaisseModele::Catalogue catalogue);
    // Shows the products whose lower-case name or barcode contains the trimmed, lower-case text.
    void filtrer(const QString& recherche);
    void setEtat(bool chargement, bool enregistrementEnCours);
    QList<Produit> produitsAffiches() const;
    int nombreAffiches() const;
    // The search text, as the page sets it (a code searched after an unknown scan); the
    // field's change runs `onRecherche`.
    void setTexteRecherche(const QString& texte);
    QString texteRecherche() const;
    void retraduire();

    SearchField* recherche() const { return m_recherche; }
    QToolButton* boutonScanner() const { return m_scanner; }
    QLabel* labelNombre() const { return m_nombre; }
    // Both are built on first use (see the constructor).
    EtatVideProduits* etatVide() const;
    CircularProgress* indicateur() const { return m_indicateur; }
    TileGridView* grille() const;
    // The last control of the panel in the Tab order: the grid once built, else the scan button.
    QWidget* dernierControle() const;
    ProduitsCaisseModele* modele() const { return m_modele; }
    // Which of the three contents is shown.
    bool chargementAffiche() const;
    bool videAffiche() const;
    // What Enter in the search field does: adds the only product shown or the highlighted
    // one, empties the field for the next one; answers whether a product was handed on.
    bool validerRecherche();

protected:
    bool eventFilter(QObject* objet, QEvent* event) override;

private:
    void majContenu();

    Actions m_actions;
    bool m_chargement = true;
    bool m_enregistrement = false;

    QLabel* m_titre;
    QLabel* m_nombre;
    SearchField* m_recherche;
    QToolButton* m_scanner;
    QStackedLayout* m_contenu;
    QWidget* m_attente;
    CircularProgress* m_indicateur;
    EtatVideProduits* m_vide = nullptr;
    ProduitsCaisseModele* m_modele;
    ChargeurVignettes* m_vignettes;
    TileGridView* m_grille = nullptr;
};

} // namespace zelvan
