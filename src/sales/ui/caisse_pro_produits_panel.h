#pragma once

#include "catalogue/produit.h"
#include "platform/images_produits.h"

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace zelvan {

class CircularProgress;
class EtatVideProduits;
class SearchField;

// The product half of the checkout: the title with the number of products shown, the search
// field with its scan button, and the products as tiles (or a progress indicator while they
// load, or the empty state when none matches). A tile's activation hands its product to
// `onAjouter`; nothing here changes the cart.
class CaisseProProduitsPanel : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString&)> onRecherche;
        std::function<void()> onScanner;
        std::function<void(const Produit&)> onAjouter;
    };

    CaisseProProduitsPanel(ImagesProduits images, Actions actions, QWidget* parent = nullptr);

    void setEtat(const QList<Produit>& produits, bool chargement, bool enregistrementEnCours);
    const QList<Produit>& produits() const { return m_produits; }
    // The search text, as the page sets it (a code searched after an unknown scan).
    void setTexteRecherche(const QString& texte);
    QString texteRecherche() const;
    void retraduire();

    SearchField* recherche() const { return m_recherche; }
    QToolButton* boutonScanner() const { return m_scanner; }
    QLabel* labelNombre() const { return m_nombre; }
    EtatVideProduits* etatVide() const { return m_vide; }
    CircularProgress* indicateur() const { return m_indicateur; }
    // Which of the three contents is shown.
    bool chargementAffiche() const;
    bool videAffiche() const;

private:
    ImagesProduits m_images;
    Actions m_actions;
    QList<Produit> m_produits;
    bool m_chargement = true;
    bool m_enregistrement = false;

    QLabel* m_titre;
    QLabel* m_nombre;
    SearchField* m_recherche;
    QToolButton* m_scanner;
    QStackedLayout* m_contenu;
    CircularProgress* m_indicateur;
    EtatVideProduits* m_vide;
    QWidget* m_grille;
};

} // namespace zelvan
