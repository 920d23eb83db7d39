/*
 * Turns a list of stock losses into card contents that the view asks for row by row. Texts and
 * colours are worked out at each request from the stored losses, the current language and
 * m_voitValeur, so a change of any of them needs a model reset to reach the screen.
 */
#include "stock/ui/pertes_modele.h"

#include "stock/ui/affichage_lots.h"
#include "stock/ui/vue_icone_stock.h"
#include "ui/page.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

namespace {
SegmentCarte segment(const QString& texte, const QColor& couleur, bool gras = false) {
    SegmentCarte s;
    s.texte = texte;
    s.couleur = couleur;
    s.gras = gras;
    return s;
}
} // namespace

PertesModele::PertesModele(QObject* parent) : CardListModel(parent) {}

// The rows and the right to see values change within one reset, so no card is drawn with the new
// list and the old right.
void PertesModele::remplacer(QList<PerteStock> pertes, bool voitValeur) {
    beginResetModel();
    m_pertes = std::move(pertes);
    m_voitValeur = voitValeur;
    endResetModel();
}

// Keeps the rows but makes the view ask for each card again, after a change of language or rights.
void PertesModele::rafraichir(bool voitValeur) {
    beginResetModel();
    m_voitValeur = voitValeur;
    endResetModel();
}

int PertesModele::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_pertes.size());
}

QColor PertesModele::couleur(TypePerteStock type) {
    return type == TypePerteStock::peremption ? AffichageLots::orangeProfond() : AffichageLots::rouge();
}

ContenuCarte PertesModele::contenu(int ligne) const {
    const PerteStock& perte = m_pertes.at(ligne);
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    ContenuCarte c;
    c.titre = perte.produitNom;
    LigneCarte type;
    type.segments << segment(AffichageLots::libelleTypePerte(perte.type) + QStringLiteral(" · ") +
                                 Page::selon(QStringLiteral("Lot"), QStringLiteral("Batch")) +
                                 QLatin1Char(' ') + perte.numeroLot,
                             secondaire);
    LigneCarte quantite;
    quantite.segments << segment(AffichageLots::quantite(perte.quantite) +
                                     Page::selon(QStringLiteral(" unité(s)"), QStringLiteral(" unit(s)")) +
                                     QStringLiteral(" · ") + AffichageLots::dateHeure(perte.dateCreation),
                                 secondaire);
    c.lignes << type << quantite;
    // The right applies to the whole model, so cards have either two lines or three, all alike.
    // hauteursUniformes() relies on this; a line present on some cards only would break it.
    if (m_voitValeur) {
        LigneCarte valeur;
        valeur.segments << segment(AffichageLots::montant(perte.valeurPerte), couleur(perte.type), true);
        c.lignes << valeur;
    }
    c.coteVignette = 40;
    c.activable = true;
    return c;
}

QPixmap PertesModele::vignette(int ligne) const {
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Balai, couleur(m_pertes.at(ligne).type), 40);
}

} // namespace zelvan
