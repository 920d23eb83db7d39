#pragma once

#include "purchasing/panier_achat.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelvan {

// The cart column of the purchase page: its title, one card per line (quantity with its
// minus and plus, the two prices, the margin and its warning, the subtotal, and for a
// lot-tracked product its lot and dates) and, with no line, what to do. It shows the cart it
// is given and tells the page each gesture by the line's product id; the cart decides.
class PanierAchatVue : public QWidget {
    Q_OBJECT
public:
    using DateLot = PanierAchat::DateLot;
    // A typed quantity for the line: whether the cart took it (the field shows it back if not).
    using DefinirQuantite = std::function<bool(qint64 produitId, double quantite)>;

    explicit PanierAchatVue(DefinirQuantite definirQuantite, QWidget* parent = nullptr);
    ~PanierAchatVue() override;

    // Every card again, for a line added or removed.
    void reconstruire(const PanierAchat& panier);
    // The figures of the product's card, without touching the field being typed in.
    void majLigne(const PanierAchat& panier, qint64 produitId);
    // "Ajoutez des produits au panier." while the cart is empty.
    void montrerVide(bool vide);
    // Whether each card stacks its two price fields (on a narrow page).
    void setPrixEmpiles(bool empiles);
    // Whether the lines can be changed (not while the purchase is being recorded).
    void setModifiable(bool modifiable);
    void retranslate();

    // "Marge unitaire : 500 FCFA (25 %)".
    static QString texteMarge(const LignePanierAchat& ligne);

signals:
    void diminuer(qint64 produitId);
    void augmenter(qint64 produitId);
    void retirer(qint64 produitId);
    void prixAchatSaisi(qint64 produitId, const QString& texte);
    void prixVenteSaisi(qint64 produitId, const QString& texte);
    void lotSaisi(qint64 produitId, const QString& texte);
    void dateDemandee(qint64 produitId, DateLot quelle);
    void dateEffacee(qint64 produitId, DateLot quelle);

private:
    struct Carte;
    std::shared_ptr<Carte> construireCarte(const LignePanierAchat& ligne);

    DefinirQuantite m_definirQuantite;
    bool m_modifiable = true;
    bool m_prixEmpiles = false;
    QLabel* m_titre;
    QScrollArea* m_defilement;
    QVBoxLayout* m_cartes;
    QLabel* m_vide;
    QList<std::shared_ptr<Carte>> m_lignes;
};

} // namespace zelvan
