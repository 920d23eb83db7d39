/*
 * Turns register data into what the cash screens display: wording, icon, sign and amount for a
 * movement, plus small ready-made widgets. The text helpers compare the movement's type with the
 * constants of TypesMouvementCaisse and keep a fallback for a type they do not know. Language is
 * passed in as a flag and nothing is remembered between calls, so a screen must ask again when the
 * language changes.
 */
#include "cash/ui/cartes_caisse.h"

#include "cash/types_mouvement_caisse.h"
#include "ui/forms/form_style.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

namespace zelvan {

QString CartesCaisse::libelleTypeLong(const QString& type, bool fr) {
    if (type == TypesMouvementCaisse::ouverture) {
        return fr ? QStringLiteral("Ouverture de la caisse") : QStringLiteral("Register opening");
    }
    if (type == TypesMouvementCaisse::entree) {
        return fr ? QStringLiteral("Entrée de caisse") : QStringLiteral("Cash inflow");
    }
    if (type == TypesMouvementCaisse::sortie) {
        return fr ? QStringLiteral("Sortie de caisse") : QStringLiteral("Cash outflow");
    }
    if (type == TypesMouvementCaisse::fermeture) {
        return fr ? QStringLiteral("Clôture de la caisse") : QStringLiteral("Register closing");
    }
    if (type == TypesMouvementCaisse::ajustementPositif) {
        return fr ? QStringLiteral("Ajustement positif") : QStringLiteral("Positive adjustment");
    }
    if (type == TypesMouvementCaisse::ajustementNegatif) {
        return fr ? QStringLiteral("Ajustement négatif") : QStringLiteral("Negative adjustment");
    }
    // An unknown type still gets a readable, neutral label, so the result is never empty.
    return fr ? QStringLiteral("Mouvement de caisse") : QStringLiteral("Cash movement");
}

// Differs from the long form in its fallback: an unknown type is returned as it is stored.
// Adjustments have no shorter wording and borrow the long one.
QString CartesCaisse::libelleTypeCourt(const QString& type, bool fr) {
    if (type == TypesMouvementCaisse::ouverture) {
        return fr ? QStringLiteral("Ouverture") : QStringLiteral("Opening");
    }
    if (type == TypesMouvementCaisse::entree) {
        return fr ? QStringLiteral("Entrée") : QStringLiteral("Inflow");
    }
    if (type == TypesMouvementCaisse::sortie) {
        return fr ? QStringLiteral("Sortie") : QStringLiteral("Outflow");
    }
    if (type == TypesMouvementCaisse::fermeture) {
        return fr ? QStringLiteral("Clôture") : QStringLiteral("Closing");
    }
    if (type == TypesMouvementCaisse::ajustementPositif || type == TypesMouvementCaisse::ajustementNegatif) {
        return libelleTypeLong(type, fr);
    }
    return type;
}

// The description typed for the movement wins over the type's label. One made only of spaces
// counts as empty: "  " on an inflow gives "Cash inflow" in English.
QString CartesCaisse::titreMouvement(const MouvementCaisse& m, bool fr) {
    const QString description = m.description.trimmed();
    return description.isEmpty() ? libelleTypeLong(m.type, fr) : description;
}

// Opening and closing are settled first to get their padlocks. After them, whatever estEntree()
// does not accept takes the outgoing arrow, an unknown type included.
Glyphes::Glyphe CartesCaisse::glyphe(const QString& type) {
    if (type == TypesMouvementCaisse::ouverture) {
        return Glyphes::Glyphe::CadenasOuvert;
    }
    if (type == TypesMouvementCaisse::fermeture) {
        return Glyphes::Glyphe::CadenasFerme;
    }
    return TypesMouvementCaisse::estEntree(type) ? Glyphes::Glyphe::FlecheEntree
                                                 : Glyphes::Glyphe::FlecheSortie;
}

// Opening is named apart from estEntree() so that the initial fund shows as money coming in. Every
// type outside the two tests gets "-". CaissePage also chooses its accent colour from this result,
// so a change here changes both.
QString CartesCaisse::signe(const QString& type) {
    return type == TypesMouvementCaisse::ouverture || TypesMouvementCaisse::estEntree(type)
               ? QStringLiteral("+")
               : QStringLiteral("-");
}

// Rounds to a whole unit, halves away from zero: 1499.5 becomes 1500 and -2.5 becomes -3. Only the
// display is rounded; the caller's value is untouched.
QString CartesCaisse::montant(double valeur, const QString& devise) {
    return DisplayFormats::montant(std::round(valeur), devise);
}

QLabel* CartesCaisse::texte(const QString& texte, qreal points, QFont::Weight poids, const QColor& couleur) {
    auto* label = new QLabel(texte);
    // Descriptions and references are free text; without this, QLabel could take one containing
    // tags for rich text and format it instead of showing it literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    FormStyle::appliquerPolice(label, points, poids);
    // An invalid colour, such as a default QColor, means the normal text colour.
    FormStyle::appliquerCouleurTexte(label,
                                     couleur.isValid() ? couleur : QColor::fromRgb(ModuleTheme::onSurface));
    return label;
}

QLabel* CartesCaisse::icone(Glyphes::Glyphe glyphe, const QColor& couleur, int cote) {
    auto* label = new QLabel;
    label->setPixmap(Glyphes::pixmap(glyphe, couleur, cote));
    label->setFixedSize(cote, cote);
    return label;
}

QWidget* CartesCaisse::badgeStatut(bool ouverte, bool fr) {
    auto* badge = new QFrame;
    badge->setObjectName(QStringLiteral("register-status-badge"));
    auto* l = new QHBoxLayout(badge);
    l->setContentsMargins(10, 4, 10, 4);
    l->setSpacing(6);
    const QColor couleur =
        ouverte ? QColor::fromRgb(ModuleTheme::success) : QColor::fromRgb(ModuleTheme::hint);
    auto* point = new QLabel;
    point->setFixedSize(8, 8);
    point->setStyleSheet(StylesPages::fond(couleur, 4));
    l->addWidget(point);
    const QString mot = ouverte ? (fr ? QStringLiteral("OUVERTE") : QStringLiteral("OPEN"))
                                : (fr ? QStringLiteral("FERMÉE") : QStringLiteral("CLOSED"));
    // Wrapping, which texte() turns on, is turned off again so that the word stays on one line in
    // the narrow badge.
    auto* libelle = texte(mot, 9, QFont::Bold, couleur);
    libelle->setWordWrap(false);
    libelle->setObjectName(QStringLiteral("register-status-text"));
    l->addWidget(libelle);
    // The name passed here must stay the same as the badge's object name set above.
    badge->setStyleSheet(StylesPages::badgeTeinte(QStringLiteral("register-status-badge"), couleur));
    badge->setAccessibleName(mot);
    // Maximum keeps the badge from growing wider than its content when the layout has room to
    // spare.
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return badge;
}

QWidget* CartesCaisse::separateur() {
    auto* ligne = new QFrame;
    ligne->setFrameShape(QFrame::HLine);
    ligne->setFixedHeight(1);
    ligne->setStyleSheet(StylesPages::filet());
    return ligne;
}

} // namespace zelvan
