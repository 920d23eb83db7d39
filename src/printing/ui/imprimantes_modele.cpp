/*
 * Holds the stored printers and turns each row into the content of one card. The list is replaced
 * as a whole, and contenu() builds the texts at each call in the language of the moment. Nothing
 * translated is stored, so a change of language only needs a reset that makes the views ask again.
 */
#include "printing/ui/imprimantes_modele.h"

#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

// The swap has to sit between the two reset calls, or a view could read rows of a list that has
// already changed.
void ImprimantesModele::remplacer(QList<ImprimanteConfiguree> imprimantes) {
    beginResetModel();
    m_imprimantes = std::move(imprimantes);
    endResetModel();
}

void ImprimantesModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

// The model is flat: a valid parent is itself a card and has no children.
int ImprimantesModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_imprimantes.size());
}

QString ImprimantesModele::ligneConnexion(const ImprimanteConfiguree& imprimante) {
    return TypesConnexionImprimante::libelle(imprimante.typeConnexion) + QStringLiteral(" · ") +
           QString::number(imprimante.largeurPapierMm) + QStringLiteral(" mm");
}

// at() does no recovery, so ligne must lie between 0 and rowCount() - 1.
ContenuCarte ImprimantesModele::contenu(int ligne) const {
    const ImprimanteConfiguree& imprimante = m_imprimantes.at(ligne);
    ContenuCarte c;
    c.titre = imprimante.nom;
    c.lignesTitre = 2;
    if (imprimante.estImprimanteParDefaut) {
        c.badge = BadgeCarte{Page::selon(QStringLiteral("Par défaut"), QStringLiteral("Default")),
                             QColor::fromRgb(ModuleTheme::success)};
    }
    LigneCarte connexion;
    SegmentCarte texte;
    texte.texte = ligneConnexion(imprimante);
    texte.couleur = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    connexion.segments << texte;
    c.lignes << connexion;
    c.coteVignette = 40;
    c.actions << ActionCarte{
        actionMenu(),
        Glyphes::icone(Glyphes::Glyphe::MenuPoints, QColor::fromRgb(ModuleTheme::onSurfaceVariant)),
        Page::selon(QStringLiteral("Actions de l’imprimante"), QStringLiteral("Printer actions"))};
    c.activable = true;
    return c;
}

QPixmap ImprimantesModele::vignette(int) const {
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Imprimante, QColor::fromRgb(ModuleTheme::primary), 40);
}

} // namespace zelvan
