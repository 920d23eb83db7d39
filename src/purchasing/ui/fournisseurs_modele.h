#pragma once

#include "purchasing/fournisseur.h"
#include "purchasing/fournisseur_service.h"
#include "ui/lists/card_list_model.h"

#include <QHash>
#include <QList>

namespace zelvan {

// The suppliers of the list page as painted cards: name, contact and phone, then their
// purchase figures (the amount only for a user who sees purchase amounts), with an edit
// action for a user who may modify suppliers.
class FournisseursModele : public CardListModel {
    Q_OBJECT
public:
    explicit FournisseursModele(QObject* parent = nullptr);

    void remplacer(QList<Fournisseur> fournisseurs, QHash<qint64, StatistiquesFournisseur> statistiques,
                   bool modifiable, bool montantsVisibles = true);
    void rafraichir(bool modifiable);
    const QList<Fournisseur>& fournisseurs() const { return m_fournisseurs; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

    // The card's three lines of text under the name.
    static QStringList lignes(const Fournisseur& fournisseur, const StatistiquesFournisseur& statistiques,
                              bool montantsVisibles = true);

private:
    QList<Fournisseur> m_fournisseurs;
    QHash<qint64, StatistiquesFournisseur> m_statistiques;
    bool m_modifiable = false;
    bool m_montantsVisibles = true;
};

} // namespace zelvan
