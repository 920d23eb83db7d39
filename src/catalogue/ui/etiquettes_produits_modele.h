#pragma once

#include "catalogue/produit.h"
#include "ui/lists/card_list_model.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVector>

namespace zelvan {

// The products of the label choice: the active products in name order, the rows the search
// keeps, and a number of labels per product id that survives the search. Each product's
// name, code and category are folded to lower case once, when the list is loaded, so that
// a keystroke over 100 000 products is a plain scan.
class EtiquettesProduitsModele : public CardListModel {
    Q_OBJECT
public:
    explicit EtiquettesProduitsModele(QObject* parent = nullptr);

    static QString idCocher() { return QStringLiteral("cocher"); }
    static QString idMoins() { return QStringLiteral("moins"); }
    static QString idPlus() { return QStringLiteral("plus"); }

    // Keeps the active products, in the given order; quantities start at 0.
    void setProduits(const QList<Produit>& produits);
    const QList<Produit>& produits() const { return m_produits; }
    // The trimmed, lower-cased text must be in the name, the code or the category.
    void filtrer(const QString& texte);
    const Produit& produit(int ligne) const { return m_produits.at(m_lignes.at(ligne)); }

    int quantite(qint64 produitId) const { return m_quantites.value(produitId, 0); }
    // Ticking gives 1, unticking 0; minus stops at 0; plus has no upper bound.
    void cocher(int ligne, bool coche);
    void moins(int ligne);
    void plus(int ligne);
    // The loaded products with a quantity of 1 or more, in the loaded order, hidden ones included.
    QList<QPair<Produit, int>> selection() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

private:
    void changer(int ligne, int quantite);

    QList<Produit> m_produits;
    QStringList m_noms;
    QStringList m_codes;
    QStringList m_categories;
    QVector<int> m_lignes;
    QHash<qint64, int> m_quantites;
    QIcon m_coche;
    QIcon m_decoche;
    QIcon m_moins;
    QIcon m_moinsInactif;
    QIcon m_plus;
};

} // namespace zelvan
