#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

namespace zelvan {

// Every glyph of the interface, drawn with the painter on a 24 by 24 grid so that it takes
// any colour and size and follows the theme without image files.
class Glyphes {
public:
    enum class Glyphe {
        // The interface: fields, sign-in, the title bar, scanning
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
        Recherche,
        AjoutBoite,
        Clavier,
        Pause,
        Lecture,
        ChangerCamera,
        Enregistrer,
        Restaurer,
        // Lists and administration pages, scan statuses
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
        ScannerQr,
        ValiderCercle,
        AideCercle,
        Interdit,
        ErreurCercle,
        PauseCercle,
        // Sales and the register: receipts, padlocks, money in and out, lots
        Recu,
        CadenasOuvert,
        CadenasFerme,
        FlecheEntree,
        FlecheSortie,
        Portefeuille,
        Couches,
        InterditBarre,
        Annuler,
        Attention,
        Billets,
        Caisse,
        Calendrier,
        // Products and stock: the box, the code actions, the movement arrows
        Boite,
        Avertissement,
        ErreurPleine,
        Corbeille,
        Crayon,
        Scanner,
        Generer,
        Verifier,
        Copier,
        Image,
        FlecheEntreeDiagonale,
        FlecheSortieDiagonale,
        FlecheDouble,
        MenuPoints,
        // Lots and losses: layers, sweep, calendars, timer
        Balai,
        CalendrierJours,
        CalendrierBarre,
        CalendrierCoche,
        Minuteur,
        Alerte,
        ErreurContour,
        ArgentBarre,
        Tri,
        Reglage,
        // The home page: its entry, its groups and the areas of the assistant's alerts
        TableauDeBord,
        Graphique,
        Tendance,
        Camion,
        Chariot,
        ListeCochee,
        Sablier,
    };

    // Drawn in the largest square centred in `zone`.
    static void dessiner(QPainter& painter, const QRectF& zone, Glyphe glyphe, const QColor& couleur);
    // Drawn at the size asked, faded when disabled.
    static QIcon icone(Glyphe glyphe, const QColor& couleur);
    static QPixmap pixmap(Glyphe glyphe, const QColor& couleur, int cote, qreal ratio = 2.0);
    // The glyph on a round disc of `fond` (the leading badge of a list card).
    static QPixmap pastille(Glyphe glyphe, const QColor& couleur, const QColor& fond, int cote,
                            qreal ratio = 2.0);
    // The glyph on a round tint of its own colour at 12 % (the avatar of a lot or loss card).
    static QPixmap pastilleTeintee(Glyphe glyphe, const QColor& couleur, int cote);
};

} // namespace zelvan
