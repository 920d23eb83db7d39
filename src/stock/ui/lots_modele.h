#pragma once

#include "stock/lot.h"
#include "ui/lists/card_list_model.h"

#include <QDate>
#include <QList>

namespace zelvan {

// The lots of the lots list as painted cards, in the service's order: product, number,
// quantity, expiry date and the status badge.
class LotsModele : public CardListModel {
    Q_OBJECT
public:
    explicit LotsModele(QObject* parent = nullptr);

    // `aujourdhui` is the day the badges are drawn for, until the next replacement.
    void remplacer(QList<Lot> lots, const QDate& aujourdhui);
    const QList<Lot>& lots() const { return m_lots; }
    // Redraws every card (a change of language).
    void rafraichir();

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

private:
    QList<Lot> m_lots;
    QDate m_aujourdhui;
};

} // namespace zelvan
