/*
 * Turns colours, sizes and object names into Qt style sheet strings, built afresh at each call; no
 * state is kept, so calls can come in any order. Colours become text by css or teinte, by
 * QColor::name where only the opaque colour is wanted, or by ModuleTheme::css for theme constants,
 * while constants stored as ARGB numbers first pass through c. Some results are bare declarations,
 * which apply to the widget they are set on and can reach its children; others carry a selector,
 * and those with an object name take effect only on a widget whose objectName matches.
 */
#include "ui/theme/styles_pages.h"

#include "ui/theme/couleurs_pages.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

namespace {
// Keeps the top byte as alpha, which the plain QColor(QRgb) constructor would drop. So 0x80FF0000
// has alpha 128 and css writes it as "rgba(255, 0, 0, 128)", while an opaque constant must carry
// 0xFF on top.
QColor c(QRgb argb) {
    return QColor::fromRgba(argb);
}
} // namespace

QString StylesPages::css(const QColor& couleur) {
    // The hex form has no room for alpha, so only opaque colours may take it. An invalid QColor
    // also reports alpha 255 and would come out as "#000000", which is why texte and carte test
    // isValid before calling this.
    if (couleur.alpha() == 255) {
        return couleur.name(QColor::HexRgb);
    }
    return teinte(couleur, couleur.alpha());
}

// The given alpha replaces the colour's own instead of multiplying it, and it is written as a
// whole number from 0 to 255 without being clamped.
QString StylesPages::teinte(const QColor& couleur, int alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(couleur.red())
        .arg(couleur.green())
        .arg(couleur.blue())
        .arg(alpha);
}

// A property left out of the string stays as the widget has it, so texte(14, 600) gives
// "font-size: 14px; font-weight: 600;" with no colour. Each optional piece starts with a space to
// keep the declarations apart.
QString StylesPages::texte(int pixels, int poids, const QColor& couleur) {
    QString style = QStringLiteral("font-size: %1px;").arg(pixels);
    if (poids > 0) {
        style += QStringLiteral(" font-weight: %1;").arg(poids);
    }
    if (couleur.isValid()) {
        style += QStringLiteral(" color: %1;").arg(css(couleur));
    }
    return style;
}

// Needs a valid colour: unlike texte, it writes the declaration in every case.
QString StylesPages::couleurTexte(const QColor& couleur) {
    return QStringLiteral("color: %1;").arg(css(couleur));
}

QString StylesPages::poids(int poids) {
    return QStringLiteral("font-weight: %1;").arg(poids);
}

QString StylesPages::fond(const QColor& couleur, int rayon) {
    if (rayon > 0) {
        return QStringLiteral("background: %1; border-radius: %2px;").arg(css(couleur)).arg(rayon);
    }
    return QStringLiteral("background: %1;").arg(css(couleur));
}

QString StylesPages::filet() {
    return QStringLiteral("background: %1; border: none;").arg(ModuleTheme::css(ModuleTheme::divider));
}

QString StylesPages::defilementTransparent() {
    return QStringLiteral("QScrollArea { background: transparent; }");
}

QString StylesPages::bandeau(const QString& objet, const QString& bord) {
    // `bord` is pasted into the property name, so it must be a CSS side: "top" gives "border-top:
    // 1px solid". Passing the three strings to one arg call replaces them in a single pass, so a %
    // inside a name is not taken for a placeholder.
    return QStringLiteral("#%1 { background: white; border-%2: 1px solid %3; }")
        .arg(objet, bord, ModuleTheme::css(ModuleTheme::divider));
}

// The rule is opened here and closed only at the return, so further declarations must be added in
// between. Each piece has its own arg call, and its placeholders start again at %1.
QString StylesPages::carte(const QString& objet, const QColor& fond, int rayon, const QColor& bordure) {
    QString style = QStringLiteral("#%1 { background: %2;").arg(objet, css(fond));
    if (rayon > 0) {
        style += QStringLiteral(" border-radius: %1px;").arg(rayon);
    }
    if (bordure.isValid()) {
        style += QStringLiteral(" border: 1px solid %1;").arg(css(bordure));
    }
    return style + QStringLiteral(" }");
}

// `marges` is inserted as written and must be a full CSS padding value with units, such as "2px
// 8px".
QString StylesPages::pastilleTexte(const QColor& fond, int rayon, const QString& marges) {
    return QStringLiteral("background: %1; color: white; border-radius: %2px; padding: %3;")
        .arg(css(fond))
        .arg(rayon)
        .arg(marges);
}

QString StylesPages::badgeTeinte(const QString& objet, const QColor& couleur) {
    // Alpha is a fraction here, 0.10 for ten percent, where teinte writes 0 to 255. Only red,
    // green and blue are read, so the alpha of `couleur` has no effect.
    return QStringLiteral("QFrame#%1 { background: rgba(%2,%3,%4,0.10); border-radius: 12px; }")
        .arg(objet)
        .arg(couleur.red())
        .arg(couleur.green())
        .arg(couleur.blue());
}

// name() leaves out alpha, so the text stays opaque even for a translucent `couleur`; `alpha`
// affects the background alone.
QString StylesPages::badgeColore(const QColor& couleur, int alpha) {
    return QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; "
                          "padding: 3px 10px; font-weight: bold; }")
        .arg(couleur.name(), teinte(couleur, alpha));
}

QString StylesPages::accueilCarteBlanche(const QString& objet) {
    return carte(objet, Qt::white, 14, c(ModuleTheme::divider));
}

QString StylesPages::accueilBoutonEtablissement() {
    // With the border removed, the underline is what marks keyboard focus; boutonLienMarine does
    // the same.
    return QStringLiteral("QPushButton { color: %1; font-size: 13px; border: none; }"
                          "QPushButton:focus { text-decoration: underline; }")
        .arg(ModuleTheme::css(ModuleTheme::onSurfaceVariant));
}

QString StylesPages::accueilEnteteTiroir() {
    return QStringLiteral("#dashboard-drawer-header { background: white; border-bottom-left-radius: 28px; }");
}

QString StylesPages::accueilBoutonDeconnexion() {
    // The side margin lies outside the painted background, so the red area is 24 px narrower than
    // the widget.
    return QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; "
                          "font-size: 15px; border-radius: 10px; margin: 0 12px; }"
                          "QPushButton:focus { border: 2px solid white; }")
        .arg(css(c(CouleursPages::rougeAlerte)));
}

QString StylesPages::accueilEntreeTiroir(bool selectionnee) {
    return QStringLiteral("QPushButton { color: white; text-align: left; padding: 9px 12px; border: none; "
                          "border-radius: 10px; font-size: 14px; font-weight: %1; background: %2; }"
                          "QPushButton:hover, QPushButton:focus { background: %3; }"
                          // The selected entry already has that background: focus also draws an outline.
                          "QPushButton:focus { border: 1px solid %4; }")
        .arg(selectionnee ? 700 : 500)
        .arg(selectionnee ? css(c(CouleursPages::blancSelection)) : QStringLiteral("transparent"),
             css(c(CouleursPages::blancSurvol)), css(c(CouleursPages::blancContour)));
}

QString StylesPages::accueilSalut() {
    // Gradient coordinates run from 0 to 1 across the widget, so the colours go from its top left
    // to its bottom right corner at any size, with white reached at 55 % of the way.
    return QStringLiteral("#dashboard-greeting { border-radius: 18px; border: none; background: "
                          "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:0.55 white, "
                          "stop:1 %2); }")
        .arg(css(c(CouleursPages::bleuGlace)), css(c(CouleursPages::roseErreur)));
}

QString StylesPages::boutonRougeAlerte() {
    return QStringLiteral(
               "QPushButton { background: %1; color: white; font-weight: 700; "
               "padding: 8px 16px; border-radius: 8px; } QPushButton:focus { border: 2px solid %2; }")
        .arg(css(c(CouleursPages::rougeAlerte)), css(c(CouleursPages::marine)));
}

QString StylesPages::accueilTuileActivite(const QColor& accent) {
    // 31 out of 255 is about 12 % of the accent behind text in the full accent.
    return QStringLiteral("background: %1; color: %2; border-radius: 8px; font-size: 18px; font-weight: 700;")
        .arg(teinte(accent, 31), accent.name());
}

QString StylesPages::accueilTuileStatistique(double epaisseurBordure) {
    // Fixed notation with two decimals writes 1.5 as "1.50px", with a dot in any locale, as style
    // sheets require.
    return QStringLiteral("#dashboard-stat-card-body { background: white; border-radius: 14px; "
                          "border: %1px solid %2; }")
        .arg(epaisseurBordure, 0, 'f', 2)
        .arg(css(c(CouleursPages::marineBordure)));
}

QString StylesPages::accueilTuileIcone(const QColor& haut, const QColor& bas) {
    // The first stop is written as #aarrggbb and keeps the alpha of `haut`; the second is written
    // as #rrggbb, so `bas` is drawn opaque.
    return QStringLiteral("border-radius: 12px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                          "stop:0 %1, stop:1 %2);")
        .arg(haut.name(QColor::HexArgb), bas.name());
}

QString StylesPages::accueilChevron(const QColor& accent) {
    return QStringLiteral("color: %1; font-size: 22px; font-weight: 700;").arg(accent.name());
}

QString StylesPages::dialogueBlanc() {
    return QStringLiteral("QDialog { background: white; }");
}

QString StylesPages::boutonLienMarine() {
    return QStringLiteral("QPushButton { color: %1; font-weight: 600; padding: 8px 14px; "
                          "border: none; } QPushButton:focus { text-decoration: underline; }")
        .arg(css(c(CouleursPages::marine)));
}

QString StylesPages::caisseOnglets() {
    // %3 stands twice in the template and one argument fills both, which keeps the selected tab's
    // text and its line in the same colour.
    return QStringLiteral("QTabBar::tab { background: white; color: %1; padding: 10px 16px; border: none; "
                          "border-bottom: 2px solid %2; font-weight: 600; }"
                          "QTabBar::tab:selected { color: %3; border-bottom: 3px solid %3; }")
        .arg(ModuleTheme::css(ModuleTheme::onSurfaceVariant), ModuleTheme::css(ModuleTheme::divider),
             ModuleTheme::css(ModuleTheme::primary));
}

QString StylesPages::caisseBarreTotal(const QString& objet) {
    return QStringLiteral("#%1 { background: %2; border-top: 1px solid %3; "
                          "border-bottom-left-radius: 16px; border-bottom-right-radius: 16px; }")
        .arg(objet, css(c(CouleursPages::bleuPale)), ModuleTheme::css(ModuleTheme::divider));
}

QString StylesPages::caisseNoticePeremption(const QString& objet) {
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
        .arg(objet, css(c(CouleursPages::orangePale)), ModuleTheme::css(ModuleTheme::warning));
}

// The border uses the opaque colour and the fill the same red at 6 %. The inner string is
// completed before the outer arg call runs, so its %1 to %3 do not mix with those of the template.
QString StylesPages::noteAnnulation(const QString& objet, const QColor& rouge) {
    return QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 10px; background: %3; }")
        .arg(objet, rouge.name(),
             QStringLiteral("rgba(%1,%2,%3,0.06)").arg(rouge.red()).arg(rouge.green()).arg(rouge.blue()));
}

QString StylesPages::scannerBanniere(const QString& objet) {
    return QStringLiteral("QLabel#%1 { color: white; background: %2; padding: 12px 16px; }")
        .arg(objet, css(c(CouleursPages::rougeFonce)));
}

QString StylesPages::scannerPanneauTransparent(const QString& panneau, const QString& contenu) {
    // The scroll area and its content cover the same place, so both backgrounds must be cleared
    // for what lies behind to show.
    return QStringLiteral("QScrollArea#%1, QWidget#%2 { background: transparent; }").arg(panneau, contenu);
}

QString StylesPages::fondNoir(const QString& objet) {
    return QStringLiteral("QWidget#%1 { background: black; }").arg(objet);
}

QString StylesPages::texteDocument() {
    return QStringLiteral("QTextBrowser { background: transparent; border: none; color: %1; }")
        .arg(ModuleTheme::css(ModuleTheme::onSurface));
}

} // namespace zelvan
