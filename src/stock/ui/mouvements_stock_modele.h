#pragma once

#include "stock/mouvement_stock.h"
#include "ui/lists/card_list_model.h"

#include <QColor>
#include <QList>

namespace zelvan {

// How a direction is drawn: its colour, its sign and its arrow.
struct VisuelMouvement {
    QColor couleur;
    QString signe;
    int glyphe = 0;
};

// The loaded pages of the stock journal as cards, newest first, and the texts the page and
// its detail dialog share (numbers, dates, labels).
class MouvementsStockModele : public CardListModel {
    Q_OBJECT
public:
    explicit MouvementsStockModele(QObject* parent = nullptr);

    void remplacer(QList<MouvementStock> mouvements);
    void ajouter(const QList<MouvementStock>& mouvements);
    const MouvementStock& mouvement(int ligne) const { return m_mouvements.at(ligne); }
    const QList<MouvementStock>& mouvements() const { return m_mouvements; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;

    static VisuelMouvement visuel(const QString& sens);
    // "ENTRÉE" / "IN", "SORTIE" / "OUT", "NEUTRE" / "NEUTRAL".
    static QString libelleSens(const QString& sens);
    // "12" for a whole value, else two decimals without trailing zeros ("2.5", "0.25").
    static QString nombre(double valeur);
    // "05/03/2025  à 14:07" in local time; "Date inconnue" when unreadable.
    static QString dateHeure(const QString& dateMouvement);
    // "Ticket", "Achat" or "Référence", from the type and the origin.
    static QString libelleReference(const MouvementStock& mouvement);
    // The name, or "Produit #" and the id when the name is blank.
    static QString nomProduit(const MouvementStock& mouvement);
    // The sign, the quantity and " unités".
    static QString quantiteUnites(const MouvementStock& mouvement);

private:
    QList<MouvementStock> m_mouvements;
    QPixmap m_entree;
    QPixmap m_sortie;
    QPixmap m_neutre;
};

} // namespace zelvan
