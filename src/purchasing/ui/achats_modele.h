#pragma once

#include "purchasing/achat_groupe.h"
#include "ui/lists/card_list_model.h"

#include <QList>

namespace zelvan {

// The purchase records of the history page as painted cards: reference, date, supplier,
// articles and mode, the total for a user who sees purchase prices, a cancelled mark.
class AchatsModele : public CardListModel {
    Q_OBJECT
public:
    explicit AchatsModele(QObject* parent = nullptr);

    void remplacer(QList<AchatGroupe> achats, bool montantsVisibles);
    void ajouter(const QList<AchatGroupe>& achats);
    void rafraichir();
    const QList<AchatGroupe>& achats() const { return m_achats; }
    bool montantsVisibles() const { return m_montantsVisibles; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

    // Supplier, article count and, when present, the payment mode as stored.
    static QString ligneFournisseur(const AchatGroupe& achat);

private:
    QList<AchatGroupe> m_achats;
    bool m_montantsVisibles = false;
};

} // namespace zelvan
