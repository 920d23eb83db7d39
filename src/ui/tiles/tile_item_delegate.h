#pragma once

#include "ui/tiles/contenu_tuile.h"

#include <QStyledItemDelegate>

namespace zelvan {

// Paints the tiles of a TileGridModel: a white rounded card inside its grid cell, the
// picture at the left, the title on two lines cut with an ellipsis, the subtitle and the
// figure, the chips and the button on the bottom row. Every tile has the same height, so
// the grid lays out any number of them at once and paints only those on screen.
class TileItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The card inside a grid cell, and its button.
    static QRect rectTuile(const QRect& cellule);
    static QRect rectAction(const QRect& cellule);
    // The height of every cell.
    static int hauteurCellule();

    static constexpr int marge = 6;
    static constexpr int coteAction = 36;
};

} // namespace zelvan
