#pragma once

#include "purchase_documents/bon_achat_fournisseur.h"
#include "purchase_documents/bon_reception_fournisseur.h"
#include "purchase_documents/commande_fournisseur.h"
#include "ui/lists/card_list_model.h"

#include <QList>

namespace zelvan {

// The order cards: a cart, the reference, the supplier and the status, the total (only
// for a user who sees purchase prices), beside the title from 430 pixels, under the texts
// below that.
class CommandesModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<CommandeFournisseur>& commandes, bool montantsVisibles);
    void setEtroit(bool etroit);
    void rafraichir();
    const QList<CommandeFournisseur>& commandes() const { return m_commandes; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;

private:
    QList<CommandeFournisseur> m_commandes;
    bool m_montantsVisibles = false;
    bool m_etroit = false;
};

// The receipt cards: a parcel, the reference, the supplier and the status, the order's
// reference or "Réception libre".
class BonsReceptionModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<BonReceptionFournisseur>& bons);
    void rafraichir();
    const QList<BonReceptionFournisseur>& bons() const { return m_bons; }

    // "Brouillon", "Validés", "Annulé", or the code as it stands.
    static QString libelleStatut(const QString& statut);

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;

private:
    QList<BonReceptionFournisseur> m_bons;
};

// The bill cards: a receipt, the reference, the supplier, the date and origin, the total,
// paid and rest (for a user who sees purchase prices); the status and payment codes beside
// the title from 430 pixels, under the texts below that.
class BonsAchatModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<BonAchatFournisseur>& bons, bool montantsVisibles);
    void setEtroit(bool etroit);
    bool etroit() const { return m_etroit; }
    void rafraichir();
    const QList<BonAchatFournisseur>& bons() const { return m_bons; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;

private:
    QList<BonAchatFournisseur> m_bons;
    bool m_montantsVisibles = false;
    bool m_etroit = false;
};

} // namespace zelvan
