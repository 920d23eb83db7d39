/*
 * Places fixed-height cells row by row in a grid whose column count is derived from the width.
 * Adding a cell and resizing both lead to disposer, which rebuilds the grid only when needed. The
 * size hints use the same column calculation, so the announced height matches the placement for a
 * given width.
 */
#include "ui/layout/responsive_grid.h"

#include <QGridLayout>
#include <QResizeEvent>

namespace zelvan {

ResponsiveGrid::ResponsiveGrid(QList<Palier> paliers, int hauteurCellule, int espacement, QWidget* parent)
    : QWidget(parent), m_paliers(std::move(paliers)), m_hauteur(hauteurCellule), m_espacement(espacement),
      m_grille(new QGridLayout(this)) {
    m_grille->setContentsMargins(0, 0, 0, 0);
    m_grille->setSpacing(espacement);
    QSizePolicy politique(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politique.setHeightForWidth(true);
    setSizePolicy(politique);
}

// The first step that fits wins, so steps must be listed from widest to narrowest. With {900, 3}
// then {600, 2}, a width of 700 gives 2 columns, or 1 if there is a single cell; a width of 500
// fits no step and gives 1.
int ResponsiveGrid::colonnesPour(int largeur, const QList<Palier>& paliers, int nombreCellules) {
    int colonnes = 1;
    for (const Palier& p : paliers) {
        if (largeur >= p.largeurMin) {
            colonnes = p.colonnes;
            break;
        }
    }
    return qMax(1, qMin(colonnes, qMax(1, nombreCellules)));
}

void ResponsiveGrid::ajouter(QWidget* cellule) {
    cellule->setFixedHeight(m_hauteur);
    m_cellules << cellule;
    disposer(width());
}

// Rows are rounded up: 5 cells in 2 columns make (5 + 1) / 2 = 3 rows, so cells of 100 with a
// spacing of 10 need 320. With no cells the result is 0.
int ResponsiveGrid::heightForWidth(int largeur) const {
    const int colonnes = colonnesPour(largeur, m_paliers, static_cast<int>(m_cellules.size()));
    const int lignes = (static_cast<int>(m_cellules.size()) + colonnes - 1) / colonnes;
    return lignes <= 0 ? 0 : lignes * m_hauteur + (lignes - 1) * m_espacement;
}

QSize ResponsiveGrid::sizeHint() const {
    return {400, heightForWidth(width() > 0 ? width() : 400)};
}
QSize ResponsiveGrid::minimumSizeHint() const {
    return {120, heightForWidth(width() > 0 ? width() : 120)};
}

void ResponsiveGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    disposer(event->size().width());
}

void ResponsiveGrid::disposer(int largeur) {
    const int colonnes = colonnesPour(largeur, m_paliers, static_cast<int>(m_cellules.size()));
    // The count comparison catches a cell just added, which must be placed even if the number of
    // columns stays the same.
    if (colonnes == m_colonnes && m_grille->count() == m_cellules.size())
        return;
    m_colonnes = colonnes;
    for (QWidget* c : m_cellules)
        m_grille->removeWidget(c);
    // QGridLayout keeps its columns once created, so an unused one would still claim width if its
    // stretch were not reset.
    for (int n = 0; n < m_grille->columnCount(); ++n)
        m_grille->setColumnStretch(n, 0);
    for (int i = 0; i < m_cellules.size(); ++i)
        m_grille->addWidget(m_cellules[i], i / colonnes, i % colonnes);
    for (int n = 0; n < colonnes; ++n)
        m_grille->setColumnStretch(n, 1);
    // The height depends on the column count, so the parent layout must ask for it again.
    updateGeometry();
}

} // namespace zelvan
