#pragma once

#include "sales/vente_groupe.h"
#include "ui/lists/card_list_model.h"

#include <QList>

namespace zelvan {

// A customer's sales as painted cards: the reference, "ANNULÉ" on a cancelled one, the date,
// the item count and the amount, then the profit (for a user who may see profits) and the
// payment mode as stored.
class VentesClientModele : public CardListModel {
    Q_OBJECT
public:
    explicit VentesClientModele(QObject* parent = nullptr);

    void remplacer(QList<VenteGroupe> ventes, bool avecBenefices);
    void rafraichir();
    const QList<VenteGroupe>& ventes() const { return m_ventes; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

    // "aucun article", "1 article", "<n> articles"; in English "no items", "1 item", "<n> items".
    static QString articles(qint64 nombre, bool francais);

private:
    QList<VenteGroupe> m_ventes;
    bool m_avecBenefices = false;
};

} // namespace zelvan
