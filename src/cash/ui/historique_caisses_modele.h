#pragma once

#include "cash/caisse.h"
#include "ui/lists/card_list_model.h"

#include <QList>

namespace zelvan {

// The register history's cards, painted rather than built: years of sessions are a list
// of thousands, and a card of widgets per session would hold the window for seconds. A
// card shows whether the session is open, its opening time, its initial and theoretical
// funds and, once closed, the counted fund, the variance in bold and the closing time,
// then its user and its note when they are given.
class HistoriqueCaissesModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<Caisse>& sessions);
    const QList<Caisse>& sessions() const { return m_sessions; }
    // Relabels in the active language.
    void rafraichir();

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;

private:
    QList<Caisse> m_sessions;
};

} // namespace zelvan
