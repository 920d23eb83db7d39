#pragma once

#include "ui/lists/contenu_carte.h"

#include <QAbstractListModel>

namespace zelvan {

// The rows of a ModelCardListView: one ContenuCarte per row, built on demand when a row is
// painted or measured, so that a list of any length holds only its records. The display
// role is the title; the accessible text joins the title and the lines; the accessible
// description names the row's actions.
class CardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    virtual ContenuCarte contenu(int ligne) const = 0;
    // The leading picture of a painted row; a null pixmap draws nothing.
    virtual QPixmap vignette(int ligne) const;
    // Every row has the same height: the view measures one and lays out the rest at once.
    virtual bool hauteursUniformes() const { return false; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The text a screen reader reads for a card.
    static QString texteAccessible(const ContenuCarte& contenu);
};

} // namespace zelvan
