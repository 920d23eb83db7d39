#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

namespace zelvan {

// A small coloured chip on the bottom row of a tile ("Rupture", "Inactif").
struct BadgeTuile {
    QString texte;
    QColor couleur;
};

// What one painted tile shows: a square picture at the left, a bold title on at most
// `lignesTitre` lines, a subtitle and a figure under it, chips on the bottom row and one
// button at the bottom right. Activating the tile (click, Enter, Space) and clicking the
// button do the same thing. The picture is asked separately (TileGridModel::vignette) so
// that only painted tiles decode one.
struct ContenuTuile {
    QString titre;
    int lignesTitre = 2;
    QString sousTitre;
    QString valeur;
    QColor couleurValeur;
    QList<BadgeTuile> badges;
    // The picture's side; 0: none.
    int coteVignette = 58;
    // The button's glyph and its name (tooltip and accessible description).
    QIcon iconeAction;
    QString libelleAction;
    // Greyed look (out of stock, inactive); independent of whether a tap still reacts.
    bool grise = false;
    bool activable = true;
};

} // namespace zelvan
