#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;

namespace zelvan {

// A grid of equal cells whose column count follows its own width: the first step whose
// minimum width fits gives the count, capped at the number of cells and never below 1.
// It does not scroll by itself; its height is that of its rows.
class ResponsiveGrid : public QWidget {
    Q_OBJECT
public:
    struct Palier {
        int largeurMin = 0;
        int colonnes = 1;
    };

    ResponsiveGrid(QList<Palier> paliers, int hauteurCellule, int espacement, QWidget* parent = nullptr);

    void ajouter(QWidget* cellule);
    int colonnes() const { return m_colonnes; }
    static int colonnesPour(int largeur, const QList<Palier>& paliers, int nombreCellules);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int largeur) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void disposer(int largeur);

    QList<Palier> m_paliers;
    int m_hauteur;
    int m_espacement;
    int m_colonnes = 1;
    QList<QWidget*> m_cellules;
    QGridLayout* m_grille;
};

} // namespace zelvan
