#pragma once

#include "ui/tiles/contenu_tuile.h"

#include <QAbstractListModel>
#include <QPixmap>

namespace zelvan {

// The tiles of a TileGridView: one ContenuTuile per row, built when a tile is painted, so
// that a grid of any length holds only its records. The display role is the title; the
// accessible name joins the texts the tile shows; the description is its button's name.
// A tile that may not be activated is not enabled: neither a click nor the keyboard
// reaches it, and its texts (its chips) say why.
class TileGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    virtual ContenuTuile contenu(int ligne) const = 0;
    // The picture of a painted tile, already cut to its square; a null pixmap draws nothing.
    virtual QPixmap vignette(int ligne) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text a screen reader reads for a tile: title, subtitle, figure and chips.
    static QString texteAccessible(const ContenuTuile& contenu);
};

} // namespace zelvan
