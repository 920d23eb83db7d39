#include "ui/tiles/tile_grid_view.h"

#include "ui/tiles/tile_grid_model.h"
#include "ui/tiles/tile_item_delegate.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

namespace zelvan {

TileGridView::TileGridView(QWidget* parent) : QListView(parent), m_delegue(new TileItemDelegate(this)) {
    setObjectName(QStringLiteral("tile-grid"));
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    // The cells follow the width through `ajusterGrille`, whose new grid size lays the tiles
    // out again; a width that keeps the grid size (the scroll bar coming once the tiles are
    // in) keeps the same rows, so it lays nothing out again: with a large catalogue that
    // second pass over every tile would cost the window a frame.
    setResizeMode(QListView::Fixed);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView#tile-grid { background: transparent; border: none; }"));
    setItemDelegate(m_delegue);
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { activer(index.row()); });
    ajusterGrille();
}

void TileGridView::setModele(TileGridModel* modele) {
    m_modele = modele;
    setModel(modele);
}

int TileGridView::colonnesPour(int largeur) {
    if (largeur >= 760) {
        return 3;
    }
    return largeur >= 500 ? 2 : 1;
}

QRect TileGridView::rectTuile(int ligne) const {
    if (!m_modele || ligne < 0 || ligne >= m_modele->rowCount()) {
        return {};
    }
    return TileItemDelegate::rectTuile(visualRect(m_modele->index(ligne)));
}

QRect TileGridView::rectAction(int ligne) const {
    if (!m_modele || ligne < 0 || ligne >= m_modele->rowCount()) {
        return {};
    }
    return TileItemDelegate::rectAction(visualRect(m_modele->index(ligne)));
}

bool TileGridView::activer(int ligne) {
    if (!m_modele || ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->contenu(ligne).activable) {
        return false;
    }
    emit tuileActivee(ligne);
    return true;
}

void TileGridView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    ajusterGrille();
}

void TileGridView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex courant = currentIndex();
    const bool activation =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (activation && courant.isValid() && event->modifiers() == Qt::NoModifier) {
        activer(courant.row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TileGridView::ajusterGrille() {
    // The column count follows the grid's own width, so that the scroll bar coming and
    // going never changes it. The cells share the width the view lays its rows out in:
    // the room inside the frame less the scroll bar's, which it keeps whether the bar shows
    // or not, less a pixel, since it wraps a row whose last cell would end on its edge.
    m_colonnes = colonnesPour(width());
    const int barre = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const int largeur = maximumViewportSize().width() - barre - 1;
    const QSize grille(qMax(1, largeur / m_colonnes), TileItemDelegate::hauteurCellule());
    if (grille != gridSize()) {
        setGridSize(grille);
    }
}

} // namespace zelvan
