#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace zelvan {

// The glyphs of list and administration pages (search, history, enterprise, star...),
// drawn with the painter on a 24 by 24 grid like the interface glyphs, so that they take
// any colour and size.
class GlyphesListe {
public:
    enum class Glyphe {
        Recherche,
        Historique,
        Entreprise,
        EntrepriseContour,
        Etoile,
        EtoileContour,
        Boutique,
        Modifier,
        Chevron,
        PersonneAjout,
        PersonneBarree,
        Administrateur,
        Utilisateurs,
        Cle,
        Cloche,
        Devise,
        Information,
        Imprimante,
        Effacer,
        Plus,
        PlusDeMenu,
        Enregistrer,
    };

    static void dessiner(QPainter& painter, const QRectF& zone, Glyphe glyphe, const QColor& couleur);
    static QIcon icone(Glyphe glyphe, const QColor& couleur);
};

} // namespace zelvan
