#pragma once

#include "platform/images_produits.h"
#include "sales/ligne_panier.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace zelvan {

class LigneCaisseProPanier;

// The cart half of the checkout: one card per line (picture, name, price times quantity,
// amount, remove, minus and plus around the typed quantity, stock, and the lot box of a
// lot-tracked product), the article count and the total. It holds no cart of its own: the
// checkout gives it the lines after every change and hears each action with the line's
// index. A line's card, and so its quantity field, stays with its product across changes,
// so that a quantity being typed is not lost when the cart changes under it.
class CaisseProPanierPanel : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(int)> onDiminuer;
        std::function<void(int)> onAugmenter;
        std::function<bool(int, double)> onQuantiteChangee;
        std::function<void(int)> onRetirer;
        std::function<void(int)> onChoisirLots;
        std::function<void(int)> onUtiliserFefo;
    };

    // Under this body height the empty cart shows its short text alone.
    static constexpr int hauteurVideComplete = 150;

    CaisseProPanierPanel(ImagesProduits images, Actions actions, QWidget* parent = nullptr);

    void setLignes(const QList<LignePanier>& lignes, bool enregistrementEnCours);
    const QList<LignePanier>& lignes() const { return m_lignes; }

    // "3,5": the sum of the half units, a half shown as ",5".
    static QString texteNombreArticles(const QList<LignePanier>& lignes);
    // Rounded, grouped by three, " FCFA".
    static QString texteTotal(double total);
    // A stock as a decimal number with a point and at least one decimal (12.0, 7.5).
    static QString texteStock(double stock);

    QLabel* labelNombre() const { return m_nombre; }
    QLabel* labelTotal() const { return m_total; }
    // The card of the line of `produitId`, null when the cart has none.
    QWidget* carte(qint64 produitId) const;
    // The controls a Tab reaches in the cards, in the cart's order, top to bottom.
    QList<QWidget*> controlesDesLignes() const;
    bool videAffiche() const;
    // The texts again in the active language.
    void retraduire();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void majVide();
    int indexDe(qint64 produitId) const;

    ImagesProduits m_images;
    Actions m_actions;
    QList<LignePanier> m_lignes;
    bool m_enregistrement = false;
    QHash<qint64, LigneCaisseProPanier*> m_cartes;

    QLabel* m_titre;
    QLabel* m_nombre;
    QStackedLayout* m_corps;
    QScrollArea* m_defilement;
    QVBoxLayout* m_liste;
    QWidget* m_vide;
    QWidget* m_videComplet;
    QLabel* m_videTitre;
    QLabel* m_videSousTitre;
    QLabel* m_videCourt;
    QLabel* m_totalLibelle;
    QLabel* m_total;
};

} // namespace zelvan
