#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <optional>

namespace zelvan {

// One run of text on a card line: its own colour, weight and strike-through, with an
// optional small icon before it (a warning sign before "Stock faible").
struct SegmentCarte {
    QString texte;
    QColor couleur;
    bool gras = false;
    bool barre = false;
    QIcon icone;
};

// One line of a card: runs of text laid side by side, cut with an ellipsis at the card's
// width. A line of one run may wrap onto `lignesMax` lines. A valid `fond` paints a tinted band
// behind the line; consecutive lines of one tint read as one box (a refund's details).
struct LigneCarte {
    QList<SegmentCarte> segments;
    int lignesMax = 1;
    qreal taillePoints = 10.5;
    QColor fond = QColor();
};

// A small coloured chip beside the title ("ENTRÉE").
struct BadgeCarte {
    QString texte;
    QColor couleur;
};

// A button painted at the end of the card: an icon with its name, which is the tooltip,
// the accessible name and the entry of the keyboard menu.
// An action that is not `actif` is painted faded and does nothing (one runs already).
struct ActionCarte {
    QString id;
    QIcon icone;
    QString libelle;
    bool actif = true;
};

// What a painted card shows: a bold title on one or more lines with an optional badge,
// lines of text under it, a leading picture, trailing action buttons. The picture itself
// is asked separately (CardListModel::vignette) so that only painted rows decode one.
struct ContenuCarte {
    QString titre;
    int lignesTitre = 1;
    QColor couleurTitre;
    std::optional<BadgeCarte> badge;
    QList<LigneCarte> lignes;
    // The leading picture's side; 0: none.
    int coteVignette = 0;
    bool vignetteRonde = true;
    QList<ActionCarte> actions;
    QColor bordure;
    bool activable = false;
};

} // namespace zelvan
