#pragma once

#include "stock/pilotage_peremption.h"
#include "ui/lists/card_list_model.h"

#include <QList>

namespace zelvan {

// The lots of the expiry alerts list as painted cards, in the order the page chose.
class AlertesPeremptionModele : public CardListModel {
    Q_OBJECT
public:
    explicit AlertesPeremptionModele(QObject* parent = nullptr);

    // `voitPrix` and `voitValeur`: the finance codes of the signed-in user.
    void remplacer(QList<LotPilotage> lots, bool voitPrix, bool voitValeur);
    const QList<LotPilotage>& lots() const { return m_lots; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

private:
    QList<LotPilotage> m_lots;
    bool m_voitPrix = false;
    bool m_voitValeur = false;
};

} // namespace zelvan
