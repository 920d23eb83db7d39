#pragma once

#include "cash/caisse.h"
#include "ui/lists/card_list_model.h"

#include <QList>

namespace zelvan {

// The register history's cards, painted rather than built: years of sessions are a list
// of thousands, and a card of widgets per session would hold the window for seconds. A
// card shows whether the session is open, its opening time, its initial and theoretical
// funds and, once closed, the counted fund, the variance in bold and the closing time,
// then its user and its note when they are given. The rows come a hundred at a time as the
// list reaches its end: the view measures every row it holds, and ten thousand cards of
// different heights would take it longer than a frame.
class HistoriqueCaissesModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<Caisse>& sessions);
    const QList<Caisse>& sessions() const { return m_sessions; }
    // Relabels in the active language.
    void rafraichir();

    int rowCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    ContenuCarte contenu(int ligne) const override;

private:
    QList<Caisse> m_sessions;
    // The sessions the view holds, the first of m_sessions.
    int m_lignes = 0;
};

} // namespace zelvan
