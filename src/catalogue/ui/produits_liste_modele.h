#pragma once

#include "catalogue/produit.h"
#include "ui/lists/card_list_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>
#include <optional>

namespace zelvan {

class ChargeurVignettes;

// The four segments of the products list.
enum class FiltreProduit { actifs, inactifs, tous, stockFaible };

// The product of `id` among `produits`; none when `id` is none or not among them.
std::optional<Produit> produitParmi(const QList<Produit>& produits, std::optional<qint64> id);

// The products of the list page: every product loaded, and the rows that pass the search
// and the segment, in the loaded order. Names and codes are folded to lower case once per
// load, so that a keystroke over 100 000 products is a plain scan.
class ProduitsListeModele : public CardListModel {
    Q_OBJECT
public:
    explicit ProduitsListeModele(QObject* parent = nullptr);

    // Replaces every product; the filters apply again.
    void setProduits(QList<Produit> produits);
    const QList<Produit>& produits() const { return m_produits; }
    // Applies the search (trimmed, lower case, in the name or the product's own code) and
    // the segment.
    void appliquerFiltres(const QString& recherche, FiltreProduit filtre);
    // The product of a shown row.
    const Produit& produit(int ligne) const { return m_produits.at(m_lignes.at(ligne)); }
    QList<Produit> produitsAffiches() const;

    // Which row buttons the user may see.
    void setActions(bool modifier, bool supprimer, bool etiquettes = false);
    // Whether a tap on a row opens it (the product's statistics, for those who may see them).
    void setActivable(bool activable);
    void setVignettes(ChargeurVignettes* vignettes);

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

    // Whether a product passes a segment.
    static bool passeFiltre(const Produit& produit, FiltreProduit filtre);

    static QString idModifier() { return QStringLiteral("modifier"); }
    static QString idSupprimer() { return QStringLiteral("supprimer"); }
    static QString idEtiquettes() { return QStringLiteral("etiquettes"); }

private:
    QList<Produit> m_produits;
    QStringList m_noms;
    QStringList m_codes;
    QVector<int> m_lignes;
    bool m_modifier = false;
    bool m_supprimer = false;
    bool m_etiquettes = false;
    bool m_activable = false;
    QPointer<ChargeurVignettes> m_vignettes;
    QPixmap m_parDefaut;
    QIcon m_iconeModifier;
    QIcon m_iconeSupprimer;
    QIcon m_iconeEtiquettes;
    QIcon m_iconeRupture;
    QIcon m_iconeFaible;
};

} // namespace zelvan
