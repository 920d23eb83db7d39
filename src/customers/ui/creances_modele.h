#pragma once

#include "customers/recherche_creances.h"
#include "ui/lists/card_list_model.h"

#include <QList>

namespace zelvan {

// The receivable cards of the list: the customer and the status, the reference, the three
// amounts, the creation and due dates, and the actions the user may take on it.
class CreancesModele : public CardListModel {
    Q_OBJECT
public:
    // What the signed-in user may do, known when the page opens.
    struct Droits {
        bool payer = false;
        bool modifierEcheance = false;
        bool annuler = false;
    };

    CreancesModele(const RechercheCreances& donnees, Droits droits, QObject* parent = nullptr);

    // The rows shown: indexes into the loaded receivables.
    void afficher(const QList<int>& indexes);
    void rafraichir();
    const CreanceClient& creance(int ligne) const;
    const QString& nomClient(int ligne) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

    // The actions of a receivable, in their order: "paiement" while it is owed, "echeance"
    // unless it is cancelled, "annuler" while it is owed; each only with its right.
    static QStringList actions(const CreanceClient& creance, const Droits& droits);

private:
    const RechercheCreances& m_donnees;
    Droits m_droits;
    QList<int> m_indexes;
};

} // namespace zelvan
