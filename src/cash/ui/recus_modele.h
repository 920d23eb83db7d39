#pragma once

#include "cash/recu_caisse.h"
#include "ui/lists/card_list_model.h"

#include <QList>

namespace zelvan {

// The receipt cards: the direction's badge, the reference and type, the motive and the
// status, the amount.
class RecusModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<RecuCaisse>& recus);
    const QList<RecuCaisse>& recus() const { return m_recus; }
    void rafraichir();

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;

private:
    QList<RecuCaisse> m_recus;
};

} // namespace zelvan
