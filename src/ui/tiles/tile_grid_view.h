#pragma once

#include <QListView>
#include <QPointer>

namespace zelvan {

class TileGridModel;
class TileItemDelegate;

// A grid of tiles over a TileGridModel for long lists: three columns from 760 px of width,
// two from 500 px, one below. No widget per tile; the tiles are laid out all at once (they
// share one height) and only those on screen are painted. A click on a tile or its button,
// or Enter or Space on the current tile, activates it when its content allows; the arrow
// keys move between tiles. Each tile reads to screen readers as the texts it shows.
class TileGridView : public QListView {
    Q_OBJECT
public:
    explicit TileGridView(QWidget* parent = nullptr);

    // The tiles shown; not owned.
    void setModele(TileGridModel* modele);
    TileGridModel* modele() const { return m_modele; }

    // The number of columns at a given width of the grid.
    static int colonnesPour(int largeur);
    int colonnes() const { return m_colonnes; }

    // Where tile `ligne` and its button are, in the viewport; empty for a row that does not exist.
    QRect rectTuile(int ligne) const;
    QRect rectAction(int ligne) const;

    // Activates tile `ligne` as a click would; false when its content refuses.
    bool activer(int ligne);

signals:
    void tuileActivee(int ligne);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ajusterGrille();

    QPointer<TileGridModel> m_modele;
    TileItemDelegate* m_delegue;
    int m_colonnes = 1;
};

} // namespace zelvan
