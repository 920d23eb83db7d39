/*
 * Turns a list of lots into the content of painted cards. remplacer stores the lots together with
 * the day used to judge them; contenu and vignette then build their result from both on each call,
 * so the texts follow the current language and nothing has to be cached.
 */
#include "stock/ui/lots_modele.h"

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
LigneCarte ligne(const QString& texte) {
    LigneCarte l;
    l.segments << segment(texte, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    return l;
}
} // namespace

LotsModele::LotsModele(QObject* parent) : CardListModel(parent) {}

// The day changes inside the same reset as the lots, so a view does not draw new lots with badges
// computed for the old day.
void LotsModele::remplacer(QList<Lot> lots, const QDate& aujourdhui) {
    beginResetModel();
    m_lots = std::move(lots);
    m_aujourdhui = aujourdhui;
    endResetModel();
}

// The data is unchanged; the empty reset makes views ask for contenu again, which rebuilds the
// texts in the current language.
void LotsModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

int LotsModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lots.size());
}

// Gives three lines for every lot, with a placeholder where the expiry date is missing, in keeping
// with the equal heights promised by hauteursUniformes. ligneIndex must be a valid row.
ContenuCarte LotsModele::contenu(int ligneIndex) const {
    const Lot& lot = m_lots.at(ligneIndex);
    ContenuCarte c;
    c.titre = lot.produitNom ? *lot.produitNom
                             : Page::selon(QStringLiteral("Produit indisponible"),
                                           QStringLiteral("Unavailable product"));
    const auto badge = AffichageLots::badge(lot, m_aujourdhui);
    c.badge = BadgeCarte{badge.texte, badge.couleur};
    c.lignes << ligne(Page::selon(QStringLiteral("Lot : "), QStringLiteral("Batch: ")) + lot.numeroLot)
             << ligne(Page::selon(QStringLiteral("Quantité : "), QStringLiteral("Quantity: ")) +
                      AffichageLots::quantite(lot.quantiteDisponible))
             << ligne(Page::selon(QStringLiteral("Péremption : "), QStringLiteral("Expiry: ")) +
                      (lot.datePeremption
                           ? AffichageLots::date(*lot.datePeremption)
                           : Page::selon(QStringLiteral("Non renseignée"), QStringLiteral("Not provided"))));
    // Matches the size passed to pastilleTeintee in vignette; change the two together.
    c.coteVignette = 40;
    c.actions << ActionCarte{
        QStringLiteral("ouvrir"),
        Glyphes::icone(Glyphes::Glyphe::Chevron, QColor::fromRgb(ModuleTheme::onSurfaceVariant)),
        Page::selon(QStringLiteral("Voir le détail"), QStringLiteral("View detail"))};
    c.activable = true;
    return c;
}

// Takes its tint from the same badge and day as contenu, so the picture and the badge share one
// colour.
QPixmap LotsModele::vignette(int ligneIndex) const {
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Couches,
                                    AffichageLots::badge(m_lots.at(ligneIndex), m_aujourdhui).couleur, 40);
}

} // namespace zelvan
