#pragma once

#include <QColor>
#include <QString>

namespace zelvan {

// The style sheets of the pages, written once here: a page names the look it wants and never
// writes a style sheet or a colour of its own. The colours come from ModuleTheme and
// CouleursPages.
class StylesPages {
public:
    // A colour as a style sheet writes it: "#rrggbb", or "rgba(r, g, b, a)" when translucent.
    static QString css(const QColor& couleur);
    // `couleur` at `alpha` out of 255, as a style sheet colour.
    static QString teinte(const QColor& couleur, int alpha);

    // Texts: a size in pixels, a weight (0: the label's own) and a colour (invalid: the
    // label's own).
    static QString texte(int pixels, int poids = 0, const QColor& couleur = {});
    static QString couleurTexte(const QColor& couleur);
    static QString poids(int poids);

    // Plain surfaces: a filled rectangle (a divider, a dot, a handle), the same without a
    // frame, and a scroll area that lets its page show through.
    static QString fond(const QColor& couleur, int rayon = 0);
    static QString filet();
    static QString defilementTransparent();
    // The surface named `objet`: white with a divider line along one edge ("top", "bottom").
    static QString bandeau(const QString& objet, const QString& bord);
    // The surface named `objet`: `fond` with rounded corners and, when valid, a 1 px border.
    static QString carte(const QString& objet, const QColor& fond, int rayon, const QColor& bordure = {});
    // A small rounded badge of white text on `fond`.
    static QString pastilleTexte(const QColor& fond, int rayon, const QString& marges);
    // A badge named `objet` in its colour's 10 % tint, and a label badge in its colour at
    // `alpha` with bold text in the colour.
    static QString badgeTeinte(const QString& objet, const QColor& couleur);
    static QString badgeColore(const QColor& couleur, int alpha);

    // The home page.
    static QString accueilCarteBlanche(const QString& objet);
    static QString accueilBoutonEtablissement();
    static QString accueilEnteteTiroir();
    static QString accueilBoutonDeconnexion();
    static QString accueilEntreeTiroir(bool selectionnee);
    static QString accueilSalut();
    static QString boutonRougeAlerte();
    static QString accueilTuileActivite(const QColor& accent);
    static QString accueilTuileStatistique(double epaisseurBordure);
    static QString accueilTuileIcone(const QColor& haut, const QColor& bas);
    static QString accueilChevron(const QColor& accent);
    static QString dialogueBlanc();
    static QString boutonLienMarine();

    // The register: its tabs, the totals bar of the cart and the expiry notice.
    static QString caisseOnglets();
    static QString caisseBarreTotal(const QString& objet);
    static QString caisseNoticePeremption(const QString& objet);
    // The detail of a cancelled sale: the note in the error tint.
    static QString noteAnnulation(const QString& objet, const QColor& rouge);
    // The scanner: the error banner and the panels over the camera picture.
    static QString scannerBanniere(const QString& objet);
    static QString scannerPanneauTransparent(const QString& panneau, const QString& contenu);
    static QString fondNoir(const QString& objet);
    // A read-only text that shows its page behind it.
    static QString texteDocument();
};

} // namespace zelvan
