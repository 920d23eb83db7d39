#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

namespace zelvan {

// The interface glyphs, drawn with the painter so that they take any colour and size
// and follow the theme without image files. Each is drawn on a 24 by 24 grid.
class Icones {
public:
    enum class Icone {
        Personne,
        Cadenas,
        Oeil,
        OeilBarre,
        Marteau,
        Connexion,
        Deconnexion,
        Eclair,
        Bouclier,
        HorsLigne,
        Vitesse,
        Valider,
        Actualiser,
        Erreur,
        MotDePasse,
        Menu,
        Parametres,
        Magasin,
        Langue,
        Palette,
        Document,
        Fermer,
        Retour,
    };

    static void dessiner(QPainter& painter, const QRectF& zone, Icone icone, const QColor& couleur);
    static QIcon icone(Icone icone, const QColor& couleur);
    static QPixmap pixmap(Icone icone, const QColor& couleur, int cote, qreal ratio = 1.0);
};

} // namespace zelvan
