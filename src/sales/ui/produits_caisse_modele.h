#pragma once

#include "catalogue/produit.h"
#include "ui/tiles/tile_grid_model.h"

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QVector>

namespace zelvan {

class ChargeurVignettes;

// The checkout's products as tiles: every product loaded (inactive ones included), and
// the ones that match the search, in the loaded order. Names and barcodes are folded to
// lower case once per load, so that a keystroke over 100 000 products is one plain scan
// of those keys and the grid then paints only the tiles on screen.
//
// A tile shows the picture, the name on two lines, the category, the price and a stock
// chip ("Rupture" when the stock is zero or less). An out-of-stock tile is greyed and
// does not react; an inactive product is greyed with its "Inactif" chip but still reacts,
// so that the checkout can say why it refuses it. While a sale is being recorded no tile
// reacts.
class ProduitsCaisseModele : public TileGridModel {
    Q_OBJECT
public:
    explicit ProduitsCaisseModele(QObject* parent = nullptr);

    // The products with their search keys folded to lower case. Folding 100 000 names takes
    // longer than a frame, so the checkout prepares them on the database worker with the read.
    struct Catalogue {
        QList<Produit> produits;
        QStringList noms;
        QStringList codes;
    };
    static Catalogue preparer(QList<Produit> produits);

    // Replaces every product and shows them all (the search starts again from empty).
    void setProduits(Catalogue catalogue);
    void setProduits(QList<Produit> produits) { setProduits(preparer(std::move(produits))); }
    const QList<Produit>& produits() const { return m_produits; }
    // Shows the products whose name or barcode contains the text, trimmed and in lower
    // case; an empty text shows them all.
    void filtrer(const QString& recherche);
    QString recherche() const { return m_requete; }

    // The product of a shown tile.
    const Produit& produit(int ligne) const { return m_produits.at(m_lignes.at(ligne)); }
    QList<Produit> produitsAffiches() const;

    void setEnregistrementEnCours(bool enCours);
    bool enregistrementEnCours() const { return m_enregistrement; }
    // Pictures decoded off the UI thread; without one every tile shows the placeholder.
    void setVignettes(ChargeurVignettes* vignettes);

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuTuile contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;

    static bool estEnRupture(const Produit& produit) { return produit.stock <= 0; }
    // The side of a tile's picture.
    static constexpr int coteImage = 58;

private:
    QList<Produit> m_produits;
    QStringList m_noms;
    QStringList m_codes;
    QVector<int> m_lignes;
    QString m_requete;
    bool m_enregistrement = false;
    QPointer<ChargeurVignettes> m_vignettes;
    QPixmap m_parDefaut;
    QIcon m_iconeAjout;
};

} // namespace zelvan
