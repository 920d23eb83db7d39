#pragma once

#include "stock/perte_stock.h"
#include "ui/lists/card_list_model.h"

#include <QList>

namespace zelvan {

// The losses of the losses page as painted cards, newest first: product, type and lot,
// quantity and date, and the lost value for a user allowed to see it.
class PertesModele : public CardListModel {
    Q_OBJECT
public:
    explicit PertesModele(QObject* parent = nullptr);

    void remplacer(QList<PerteStock> pertes, bool voitValeur);
    const QList<PerteStock>& pertes() const { return m_pertes; }
    void rafraichir(bool voitValeur);

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

    // Deep orange for an expiry, red for a destruction.
    static QColor couleur(TypePerteStock type);

private:
    QList<PerteStock> m_pertes;
    bool m_voitValeur = false;
};

} // namespace zelvan
