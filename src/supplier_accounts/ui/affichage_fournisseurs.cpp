/*
 * Turns supplier-account values into what the pages show: amounts, dates, status colours and cards
 * of labelled rows. The text and colour functions hold no state and depend only on their argument.
 * The card builder allocates a new widget tree on each call and leaves the result to its caller.
 */
#include "supplier_accounts/ui/affichage_fournisseurs.h"

#include "supplier_accounts/dette_fournisseur.h"
#include "supplier_accounts/reglement_fournisseur.h"
#include "ui/layout/card.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

// Rounds halves away from zero before formatting, so 1234.5 is shown as 1235.
QString AffichageFournisseurs::montant(double valeur) {
    return DisplayFormats::montant(std::round(valeur));
}

// QString::number ignores the user's locale, so 1234.5 gives "1234.50 FCFA" with a point and no
// grouping.
QString AffichageFournisseurs::montantDecimal(double valeur) {
    return QString::number(valeur, 'f', 2) + QStringLiteral(" FCFA");
}

QString AffichageFournisseurs::date(const QDateTime& moment) {
    return moment.isValid() ? moment.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Debt and voucher statuses share one scale: blue for open, orange for partial or draft, green for
// settled or validated, red for overdue. Any other text, an empty one included, falls through to
// grey.
QColor AffichageFournisseurs::couleurStatut(const QString& statut) {
    if (statut == DetteFournisseur::statutOuverte)
        return QColor(0x19, 0x76, 0xD2);
    if (statut == DetteFournisseur::statutPartielle || statut == ReglementFournisseur::statutBrouillon)
        return QColor(0xEF, 0x6C, 0x00);
    if (statut == DetteFournisseur::statutSoldee || statut == ReglementFournisseur::statutValide)
        return QColor(0x2E, 0x7D, 0x32);
    if (statut == DetteFournisseur::statutEnRetard)
        return QColor(0xC6, 0x28, 0x28);
    return QColor(0x75, 0x75, 0x75);
}

QString AffichageFournisseurs::montantSaisi(double valeur) {
    // The shortest text that reads back as the same double, then a decimal when it has none.
    QString texte = QString::number(valeur, 'g', QLocale::FloatingPointShortest);
    // The 'g' form may use an exponent: 1000000 comes out as "1e+06", is rewritten here as
    // "1000000", and ends as "1000000.0" below.
    if (texte.contains(QLatin1Char('e')) || texte.contains(QLatin1Char('E')))
        texte = QString::number(valeur, 'f', QLocale::FloatingPointShortest);
    if (!texte.contains(QLatin1Char('.')))
        texte += QStringLiteral(".0");
    return texte;
}

// The card is returned without a parent, so the caller must place it in a layout or delete it.
// With no rows it still holds an empty grid.
Card* AffichageFournisseurs::carteLignes(const QString& nom, const QString& titre,
                                         const QList<QPair<QString, QString>>& lignes, int largeurLibelle) {
    auto* carte = new Card;
    carte->setObjectName(nom);
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(16, 14, 16, 14);
    carte->contenu()->setSpacing(10);
    if (!titre.isEmpty()) {
        auto* t = new StyledLabel(titre);
        t->setTextFormat(Qt::PlainText);
        t->setTaille(14, QFont::Black);
        t->setWordWrap(true);
        t->setObjectName(nom + QStringLiteral("-title"));
        carte->contenu()->addWidget(t);
    }
    auto* hote = new QWidget;
    auto* grille = new QGridLayout(hote);
    grille->setContentsMargins(0, 0, 0, 0);
    grille->setHorizontalSpacing(12);
    grille->setVerticalSpacing(8);
    grille->setColumnMinimumWidth(0, largeurLibelle);
    grille->setColumnStretch(1, 1);
    for (int i = 0; i < lignes.size(); ++i) {
        auto* libelle = new StyledLabel(lignes.at(i).first, StyledLabel::Role::Secondaire);
        libelle->setTaille(10.5, QFont::Bold);
        // The fixed width makes a long label wrap instead of pushing the value column aside; top
        // alignment then keeps it level with the value's first line.
        libelle->setFixedWidth(largeurLibelle);
        libelle->setWordWrap(true);
        // Stored names, references and notes show as plain text.
        auto* valeur = new StyledLabel(lignes.at(i).second);
        valeur->setTextFormat(Qt::PlainText);
        valeur->setWordWrap(true);
        valeur->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The name follows the row's position, "-0" for the first, so inserting or reordering rows
        // changes which value a given name finds.
        valeur->setObjectName(nom + QLatin1Char('-') + QString::number(i));
        valeur->setAccessibleName(lignes.at(i).first);
        grille->addWidget(libelle, i, 0, Qt::AlignTop);
        grille->addWidget(valeur, i, 1);
    }
    carte->contenu()->addWidget(hote);
    return carte;
}

} // namespace zelvan
