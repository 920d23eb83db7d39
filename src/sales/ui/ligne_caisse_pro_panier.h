/*
 * Holds what the card needs between two events: its copy of the line, the callbacks it was given
 * and pointers to the widgets it updates. The public side takes in a new line or a change of
 * language, and gives out the child widgets.
 */
#pragma once

#include "platform/images_produits.h"
#include "sales/ligne_panier.h"
#include "ui/layout/card.h"

#include <functional>

class QLabel;
class QRadioButton;
class QToolButton;

namespace zelvan {

class ImageProduit;
class PanierQuantityField;
class ZelvanButton;

// The card of one cart line. It reports its actions for its product; the cart panel turns
// the product into the line's index at the moment of the action.
class LigneCaisseProPanier : public Card {
    Q_OBJECT
public:
    // A callback may be left empty: the card tests it before the call, and the control then has no
    // effect.
    struct Actions {
        std::function<void()> diminuer;
        std::function<void()> augmenter;
        // Returns true when the quantity is taken; on false the field shows the line's quantity
        // again.
        std::function<bool(double)> quantiteChangee;
        std::function<void()> retirer;
        std::function<void()> choisirLots;
        std::function<void()> utiliserFefo;
    };

    LigneCaisseProPanier(const LignePanier& ligne, const ImagesProduits& images, Actions actions,
                         QWidget* parent = nullptr);

    void setLigne(const LignePanier& ligne, bool enregistrementEnCours);
    void retraduire();

    // Texts of the card (tests and screen readers).
    QLabel* labelNom() const { return m_nom; }
    QLabel* labelPrix() const { return m_prix; }
    QLabel* labelMontant() const { return m_montant; }
    QLabel* labelStock() const { return m_stock; }
    QLabel* labelLots() const { return m_nombreLots; }
    QToolButton* boutonRetirer() const { return m_retirer; }
    QToolButton* boutonMoins() const { return m_moins; }
    QToolButton* boutonPlus() const { return m_plus; }
    PanierQuantityField* champQuantite() const { return m_quantite; }
    QWidget* boiteLots() const { return m_boiteLots; }
    QRadioButton* choixFefo() const { return m_fefo; }
    QRadioButton* choixManuel() const { return m_manuel; }
    ZelvanButton* boutonModifierLots() const { return m_modifier; }
    ImageProduit* image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choisirMode(bool manuel);
    void majNom();
    void majRadios();

    // A copy, so it does not follow the cart by itself: call setLigne after each change to the
    // line.
    LignePanier m_ligne;
    Actions m_actions;
    // Kept so that retraduire can refresh the card without changing the recording state.
    bool m_enregistrement = false;

    // Set in the constructor; the Qt parent tree owns the widgets, not these pointers.
    ImageProduit* m_image;
    QLabel* m_nom;
    QLabel* m_prix;
    QLabel* m_montant;
    QToolButton* m_retirer;
    QToolButton* m_moins;
    PanierQuantityField* m_quantite;
    QToolButton* m_plus;
    QLabel* m_stock;
    QWidget* m_boiteLots;
    QLabel* m_titreLots;
    QRadioButton* m_fefo;
    QRadioButton* m_manuel;
    QWidget* m_ligneManuelle;
    QLabel* m_nombreLots;
    ZelvanButton* m_modifier;
};

} // namespace zelvan
